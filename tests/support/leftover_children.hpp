#pragma once
// Which processes a test left behind. A test that adopts orphans becomes a subreaper, so a
// grandchild whose parent died without taking it along (a session the program forked, say) is
// handed to the test instead of to init and is checked too.
#include <chrono>

namespace test_support {

// Orphaned descendants are re-parented to this process from now on.
void adopt_orphans();

// Reaps every child that has ended (a server's orphans reach this process as it stops) until
// none is left or `limit` passes; then fails the test naming each child still there, and
// kills and reaps those, so that a failing check still leaves nothing running. Call it only
// once every ChildProcess of the test is gone, since it reaps any child.
void expect_no_children_left(std::chrono::milliseconds limit);

}  // namespace test_support
