#include "game/GameTypes.h"
#include "platform/app/App.h"

int main(int argc, char** argv) { return outpost::RunApp(argc, argv, outpost::RegisterGameTypes); }
