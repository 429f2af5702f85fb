/*
 * Default-constructs a World without test helpers and expects an empty scene.
 */
#include <gtest/gtest.h>
#include "platform/core/World.h"
#include "platform/core/Scene.h"
TEST(Smoke, Builds) { outpost::World w; EXPECT_EQ(w.scene().ObjectCount(), 0u); }
