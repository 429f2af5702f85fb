#pragma once

#include <iostream>
#include <sstream>

// The engine's one stderr line per damaged file or bad scene would drown libFuzzer's own
// report; the lines are not what is under test here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::ostringstream sink;
    std::cerr.rdbuf(sink.rdbuf());
    return 0;
}
