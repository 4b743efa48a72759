#include "device_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using Outcome = DeviceWorker::Outcome;

TEST(DeviceWorker, RunsATaskToItsEndOnAnotherThread) {
  DeviceWorker worker;
  auto ranOn = std::make_shared<std::thread::id>();
  EXPECT_EQ(worker.Run([ranOn] { *ranOn = std::this_thread::get_id(); }, 2s), Outcome::Done);
  EXPECT_NE(*ranOn, std::this_thread::get_id());
  EXPECT_FALSE(worker.Busy());
}

// A task that overruns: the caller goes on, later calls are turned away
// untouched, the clean-up runs after the task, and then the worker serves
// again.
TEST(DeviceWorker, AnOverrunningTaskFinishesAloneAndThenTheWorkerServesAgain) {
  DeviceWorker worker;
  auto release = std::make_shared<std::promise<void>>();
  auto steps = std::make_shared<std::atomic<int>>(0);
  // A shared_future can be copied into the task's lambda, which a plain future cannot.
  std::shared_future<void> released = release->get_future().share();
  EXPECT_EQ(worker.Run([released, steps] { released.wait(); steps->fetch_add(1); }, 50ms,
                       [steps] { steps->fetch_add(10); }),
            Outcome::TimedOut);
  EXPECT_TRUE(worker.Busy());
  auto ranLate = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(worker.Run([ranLate] { *ranLate = true; }, 50ms), Outcome::Busy);
  // Until here the task cannot end, so both busy checks above hold however slowly the test runs.
  release->set_value();
  while (worker.Busy()) std::this_thread::sleep_for(1ms);
  // The task adds 1 and the clean-up 10, so 11 means that each ran exactly once.
  EXPECT_EQ(steps->load(), 11);
  EXPECT_FALSE(ranLate->load());
  EXPECT_EQ(worker.Run([] {}, 2s), Outcome::Done);
}

TEST(DeviceWorker, TheCleanUpIsSkippedWhenTheTaskEndsInTime) {
  DeviceWorker worker;
  auto cleaned = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(worker.Run([] {}, 2s, [cleaned] { *cleaned = true; }), Outcome::Done);
  EXPECT_EQ(worker.Run([] {}, 2s), Outcome::Done);  // the clean-up would have run before this
  EXPECT_FALSE(cleaned->load());
}

TEST(DeviceWorker, ItsOwnerMayGoWhileATaskStillRuns) {
  auto release = std::make_shared<std::promise<void>>();
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  {
    DeviceWorker worker;
    // The task is still waiting when the worker leaves scope, so the destructor must return
    // without it.
    EXPECT_EQ(worker.Run([released, done] { released.wait(); done->set_value(); }, 10ms), Outcome::TimedOut);
  }
  auto finished = done->get_future();
  release->set_value();
  // The bounded wait turns a task that was lost with its worker into a failure instead of a hang.
  EXPECT_EQ(finished.wait_for(5s), std::future_status::ready);
}

// Workers that share a lock (those that call PortAudio) never run tasks at
// the same time: the second waits for the first to end, and its caller gives
// up at its limit as with a busy server.
TEST(DeviceWorker, WorkersSharingALockRunOneTaskAtATime) {
  std::recursive_mutex lock;
  DeviceWorker first(&lock), second(&lock);
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto inside = std::make_shared<std::atomic<int>>(0), most = std::make_shared<std::atomic<int>>(0);
  auto task = [inside, most](std::shared_future<void> until) {
    return [inside, most, until] {
      most->store(std::max(most->load(), inside->fetch_add(1) + 1));
      until.wait();
      inside->fetch_sub(1);
    };
  };
  std::promise<void> now;
  now.set_value();
  EXPECT_EQ(first.Run(task(released), 10ms), Outcome::TimedOut);
  EXPECT_EQ(second.Run(task(now.get_future().share()), 100ms), Outcome::TimedOut) << "ran beside the other";
  release->set_value();
  while (first.Busy() || second.Busy()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(most->load(), 1);
  // Apart, each serves as before.
  EXPECT_EQ(second.Run([] {}, 2s), Outcome::Done);
}
