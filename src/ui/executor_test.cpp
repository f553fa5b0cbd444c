/*
 * Tests the executors through a TestApp whose clock is virtual. Main-thread timers fire in
 * deadline order at the time the test advances to, repeating timers skip runs they missed, dropped
 * or stopped tasks never run, entity timers end with their entity, and effects queued inside a
 * timer are flushed when it returns. Background tests check that results reach the main thread
 * only when its queue is drained, that dropping a task throws away its result, and that manual
 * mode holds jobs back until they are run. Poster tests cover posts from other threads and posts
 * made after the App has ended.
 */
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace vorn::ui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Virtual milliseconds since `start`; after after(400ms) fires, it reads 400.
long ms_since(const Clock& clock, std::chrono::nanoseconds start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start).count());
}

TEST(ForegroundExecutorTest, TimersRunInDeadlineOrderAtTheirOwnVirtualTime) {
  TestApp t;
  const auto start = t.clock().monotonic();
  std::vector<std::string> log;
  auto note = [&](std::string what) {
    log.push_back(what + "@" + std::to_string(ms_since(t.clock(), start)));
  };
  Task debounce = t.app().foreground().after(400ms, [&](App&) { note("debounce"); });
  Task poll = t.app().foreground().every(800ms, [&](App&) {
    note("poll");
    return true;
  });
  Task tie =
      t.app().foreground().after(800ms, [&](App&) { note("tie"); });  // after poll: scheduled later
  // Every deadline up to 1700 runs: debounce at 400, poll then tie at 800, poll again at 1600. The
  // next poll, at 2400, has not run, so poll is not finished.
  t.advance(1700ms);
  EXPECT_THAT(log, ElementsAre("debounce@400", "poll@800", "tie@800", "poll@1600"));
  EXPECT_EQ(ms_since(t.clock(), start), 1700);
  EXPECT_TRUE(debounce.is_finished());
  EXPECT_FALSE(poll.is_finished());
}

TEST(ForegroundExecutorTest, RepeatingTimerSkipsRunsMissedWhileTheLoopWasHeldUp) {
  TestApp t;
  const auto start = t.clock().monotonic();
  int runs = 0;
  Task poll = t.app().foreground().every(800ms, [&](App&) {
    ++runs;
    return true;
  });
  // Moving only the clock passes time without running any timer.
  t.clock().advance(5s);  // the loop did not turn for five seconds
  // Poll was due at 800 and now is 5000, so it runs once. Its next deadline, 800+800=1600, is
  // already past now, so it is reset to 5000+800=5800 and the missed runs are dropped.
  t.app().run_due_timers();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(*t.app().next_timer_deadline() - start, 5800ms);
}

TEST(ForegroundExecutorTest, DroppedOrStoppedTasksRunNoMore) {
  TestApp t;
  int once = 0, repeats = 0;
  {
    // Dropping the handle at the end of the block cancels the task, and run_due discards it
    // without running it.
    Task dropped = t.app().foreground().after(10ms, [&](App&) { ++once; });
  }
  // The callback returns true after runs 1 and 2 and false after run 3. So there are exactly three
  // runs, at 100, 200 and 300ms, and then the task is finished.
  Task limited = t.app().foreground().every(100ms, [&](App&) { return ++repeats < 3; });
  Task detached = t.app().foreground().after(50ms, [&](App&) { ++once; });
  // detach lets go of the state without cancelling the task, so this one still runs.
  detached.detach();
  t.advance(1s);
  EXPECT_EQ(once, 1);  // only the detached one
  EXPECT_EQ(repeats, 3);
  EXPECT_TRUE(limited.is_finished());
  // Cancelled timers are popped and finished ones are not rescheduled, so no deadline is left.
  EXPECT_FALSE(t.app().next_timer_deadline().has_value());
}

TEST(ForegroundExecutorTest, SpawnRunsAtTheNextTurnWithoutTimePassing) {
  TestApp t;
  bool ran = false;
  // spawn is after(0): the task is due at once but runs only when the loop next runs due timers,
  // not inside this call.
  t.app().foreground().spawn([&](App&) { ran = true; }).detach();
  EXPECT_FALSE(ran);
  t.run_until_parked();
  EXPECT_TRUE(ran);
}

struct Blinker {
  int ticks = 0;
  Task task;
};

TEST(ForegroundExecutorTest, EntityTimersEndWithTheEntity) {
  TestApp t;
  std::optional<Entity<Blinker>> blinker = t.app().make<Blinker>([](Context<Blinker>& cx) {
    Blinker b;
    // Held by the entity itself, as the caret blink is: the weak handle inside
    // keeps the task from keeping the entity alive.
    cx.every(530ms, [](Blinker& self, Context<Blinker>&) {
        ++self.ticks;
        return true;
      }).detach();
    return b;
  });
  t.advance(1100ms);
  // With a 530ms period the timer ticks at 530 and 1060, both within 1100ms.
  EXPECT_EQ(t.app().read(*blinker).ticks, 2);
  blinker.reset();
  t.advance(1100ms);  // the timer finds the entity gone and stops
  EXPECT_FALSE(t.app().next_timer_deadline().has_value());
}

TEST(ForegroundExecutorTest, EffectsOfATimerAreFlushedWhenItReturns) {
  TestApp t;
  struct Source {};
  auto source = t.app().make<Source>([](Context<Source>&) { return Source{}; });
  std::vector<std::string> log;
  auto sub = t.app().subscribe<int>(
      source, [&](const int& v, App&) { log.push_back("event " + std::to_string(v)); });
  t.app()
      .foreground()
      .after(10ms,
             [&](App& app) {
               // Each update emits inside the timer's batch, so its event is queued, not
               // delivered.
               app.update(source, [&](Source&, Context<Source>& cx) { cx.emit(1); });
               app.update(source, [&](Source&, Context<Source>& cx) { cx.emit(2); });
               // The log shows both events delivered after this line, in the order they were
               // emitted.
               log.push_back("timer end");
             })
      .detach();
  t.advance(10ms);
  EXPECT_THAT(log, ElementsAre("timer end", "event 1", "event 2"));
}

TEST(BackgroundExecutorTest, ResultsReachTheMainThreadThroughTheQueue) {
  TestApp t;
  const auto main_id = std::this_thread::get_id();
  std::optional<std::thread::id> worker_id, done_id;
  std::optional<int> result;
  Task job = t.app().background().spawn(
      [&worker_id] {
        worker_id = std::this_thread::get_id();
        return 42;
      },
      [&](int r, App&) {
        result = r;
        done_id = std::this_thread::get_id();
      });
  // Idle means the job has returned and posted its continuation, but the continuation has not run
  // yet.
  ASSERT_TRUE(t.app().background().wait_idle(10s));
  EXPECT_FALSE(result.has_value());  // posted, not yet run: the main thread has not drained
  EXPECT_TRUE(t.platform().wait_for_wake(0ms));  // the post woke the loop
  t.run_until_parked();
  EXPECT_EQ(result, 42);
  EXPECT_NE(worker_id, main_id);
  // The work ran on a thread of its own; the continuation ran on the main thread.
  EXPECT_EQ(done_id, main_id);
  // The continuation marks the task finished after it calls `done`.
  EXPECT_TRUE(job.is_finished());
}

TEST(BackgroundExecutorTest, DroppedTaskDiscardsTheResult) {
  TestApp t;
  bool done = false;
  {
    // The handle drops at the end of the block. The job still runs, but its continuation finds the
    // task cancelled and skips `done`.
    Task job = t.app().background().spawn([] { return std::string("late"); },
                                          [&](std::string, App&) { done = true; });
  }
  ASSERT_TRUE(t.wait_for_background());
  EXPECT_FALSE(done);
}

TEST(BackgroundExecutorTest, ManualModeRunsJobsInTurn) {
  TestApp t(AppOptions{.background = BackgroundExecutor::Mode::manual});
  std::vector<int> order;
  Task a = t.app().background().spawn([] { return 1; }, [&](int v, App&) { order.push_back(v); });
  Task b = t.app().background().spawn([] {}, [&](App&) { order.push_back(2); });
  t.run_until_parked();
  EXPECT_TRUE(order.empty());
  // In manual mode, in_flight counts held-back jobs too, so it reads 2 even though neither has
  // run.
  EXPECT_EQ(t.app().background().in_flight(), 2u);
  ASSERT_TRUE(t.wait_for_background());
  // The jobs run in turn and post their continuations in that order, so the results arrive as 1
  // then 2.
  EXPECT_THAT(order, ElementsAre(1, 2));
}

struct Job {
  std::optional<int> result;
  Task task;
};

TEST(BackgroundExecutorTest, ContinuationSkipsAnEntityThatIsGone) {
  TestApp t(AppOptions{.background = BackgroundExecutor::Mode::manual});
  auto make = [&] {
    return t.app().make<Job>([](Context<Job>& cx) {
      Job j;
      j.task =
          cx.background([] { return 7; }, [](Job& self, int r, Context<Job>&) { self.result = r; });
      return j;
    });
  };
  auto kept = make();
  std::optional<Entity<Job>> dropped = make();
  auto weak = dropped->downgrade();
  // Releasing the entity destroys its Task, which cancels the continuation; in manual mode the job
  // itself still runs later.
  dropped.reset();
  ASSERT_TRUE(t.wait_for_background());
  EXPECT_EQ(t.app().read(kept).result, 7);
  EXPECT_FALSE(weak.is_alive());
}

TEST(MainThreadPosterTest, OtherThreadsPostWorkThatRunsOnTheMainThread) {
  TestApp t;
  MainThreadPoster poster = t.app().main_thread_poster();
  std::vector<int> got;
  // Six posts that do nothing; with the writer's two, the drain counts 8.
  std::thread reader([poster] {
    for (int i = 0; i < 3; ++i) {
      poster.post([](App&) {});
      poster.post([](App&) {});
    }
  });
  reader.join();
  std::thread writer([poster, &got] {
    poster.post([&got](App&) { got.push_back(1); });
    poster.post([&got](App&) { got.push_back(2); });
  });
  // Joining each thread before the next starts puts the writer's posts after the reader's, and all
  // of them before the drain.
  writer.join();
  // Posts wait in the queue until the main thread drains it.
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(t.app().drain_main_queue(), 8u);
  EXPECT_THAT(got, ElementsAre(1, 2));
}

TEST(MainThreadPosterTest, PostsAfterTheAppEndedAreDropped) {
  std::optional<MainThreadPoster> poster;
  {
    TestApp t;
    poster = t.app().main_thread_poster();
  }
  // The queue was closed when the App ended, so post returns false and queues nothing.
  EXPECT_FALSE(poster->post([](App&) { ADD_FAILURE() << "ran after the App ended"; }));
}

}  // namespace
}  // namespace vorn::ui
