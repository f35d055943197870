#pragma once
// Which processes a test left behind. The test process becomes a subreaper, so a grandchild
// whose parent died without taking it along (a session the program forked, say) is handed to
// the test instead of to init and shows up here too.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct ChildOfTest {
  pid_t pid = 0;
  std::string name;  // the process's command name
  char state = '?';  // 'Z' for one that ended but was never reaped
};

// Orphaned descendants are re-parented to this process from now on.
void adopt_orphans();

std::vector<ChildOfTest> children_of_this_process();

// Reaps every child that has ended (a server's orphans reach this process as it stops) until
// none is left or `limit` passes; the children still there then. Call it only once every
// ChildProcess of the test is gone, since it reaps any child.
std::vector<ChildOfTest> children_left_after(std::chrono::milliseconds limit);

// SIGKILL and reap: so that a failing check still leaves nothing running.
void end_and_reap(const std::vector<ChildOfTest>& children);

std::string describe(const std::vector<ChildOfTest>& children);

}  // namespace test_support
