/*
 * Tests entities on a TestApp: when the effects queued during updates (events, defers, releases)
 * run compared with nested updates, how a dropped token or the release of either side ends a
 * subscription, and how handles, tokens and tasks behave once the App is gone. The fixture makes
 * Field entities and Owner entities that subscribe to a field's Changed events and log each value.
 * Each test drives the App through make, update, read and emit, then checks the order of what it
 * logged. The last test expects a nested update of the same entity to end the process.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace vorn::ui {
namespace {

using ::testing::ElementsAre;

// The event that fields emit; its value lets a subscriber's log show which emission reached it.
struct Changed {
  int value = 0;
};

struct Field {
  int value = 0;
};

// Subscribes to a field and keeps what it saw.
struct Owner {
  // The owner's own strong handle to the field; the handler resets it when drop_field_on_event is
  // set, so a handle can be dropped while the event is being delivered.
  std::optional<Entity<Field>> field;
  // Held in the owner's value, so the subscription ends when the owner is released and its token
  // is destroyed with it.
  Subscription sub;
  std::vector<int> seen;
  bool drop_field_on_event = false;
};

class EntityTest : public ::testing::Test {
 protected:
  Entity<Field> make_field(int v = 0) {
    return app().make<Field>([v](Context<Field>&) { return Field{v}; });
  }
  Entity<Owner> make_owner(const Entity<Field>& field) {
    // Captures `field` by reference, so it relies on make calling the factory before it returns.
    return app().make<Owner>([&](Context<Owner>& cx) {
      Owner o;
      o.field = field;
      // The handler gets the owner's value and context as well as the event, so it can change the
      // owner, here by dropping the owner's handle to the emitter.
      o.sub = cx.subscribe<Changed>(field, [](Owner& self, const Changed& e, Context<Owner>&) {
        self.seen.push_back(e.value);
        if (self.drop_field_on_event) self.field.reset();
      });
      return o;
    });
  }
  App& app() { return t.app(); }
  // Owns the App; each test gets a fresh one.
  TestApp t;
};

TEST_F(EntityTest, EventsArriveAfterTheEmittersUpdateEnds) {
  auto field = make_field();
  auto owner = make_owner(field);
  std::vector<std::string> order;
  app().update(field, [&](Field& f, Context<Field>& cx) {
    f.value = 1;
    cx.emit(Changed{1});
    // Reading the owner works here because only the field is in an update; the empty log shows the
    // event is still queued.
    order.push_back(app().try_read(owner)->seen.empty() ? "not yet" : "already");
  });
  EXPECT_THAT(order, ElementsAre("not yet"));
  EXPECT_THAT(app().read(owner).seen, ElementsAre(1));
}

TEST_F(EntityTest, EffectsWaitForTheOutermostUpdate) {
  auto field = make_field();
  auto owner = make_owner(field);
  auto outer = make_field();
  app().update(outer, [&](Field&, Context<Field>&) {
    // This update ends here, but it is nested in the outer one, so its event waits with the other
    // effects.
    app().update(field, [](Field&, Context<Field>& cx) { cx.emit(Changed{7}); });
    // The inner update has ended, the outer has not: nothing delivered yet.
    EXPECT_TRUE(app().read(owner).seen.empty());
  });
  EXPECT_THAT(app().read(owner).seen, ElementsAre(7));
}

TEST_F(EntityTest, SubscriptionSeesOnlyEventsEmittedAfterIt) {
  auto field = make_field();
  std::vector<int> seen;
  Subscription sub;
  app().update(field, [&](Field&, Context<Field>& cx) {
    cx.emit(Changed{1});  // before the subscription: never seen
    // Subscribing partway through the update still catches event 2 emitted after it, even though
    // no effect has run yet.
    sub = app().subscribe<Changed>(field, [&](const Changed& e, App&) { seen.push_back(e.value); });
    cx.emit(Changed{2});
  });
  EXPECT_THAT(seen, ElementsAre(2));
}

TEST_F(EntityTest, EffectsRunInTheOrderTheyWereQueued) {
  auto field = make_field();
  std::vector<std::string> log;
  auto sub = app().subscribe<Changed>(field, [&](const Changed&, App&) { log.push_back("event"); });
  app().update(field, [&](Field&, Context<Field>& cx) {
    cx.defer([&](Field&, Context<Field>&) { log.push_back("defer"); });
    cx.emit(Changed{});
    app().defer([&](App&) { log.push_back("app defer"); });
    log.push_back("body");
  });
  // The body runs first, then the effects in the order they were queued: the context's defer, the
  // event, then the App's defer.
  EXPECT_THAT(log, ElementsAre("body", "defer", "event", "app defer"));
}

TEST_F(EntityTest, DroppingTheTokenOrEitherSideEndsTheSubscription) {
  auto field = make_field();
  int calls = 0;
  auto sub = app().subscribe<Changed>(field, [&](const Changed&, App&) { ++calls; });
  auto emit = [&](const Entity<Field>& f) {
    app().update(f, [](Field&, Context<Field>& cx) { cx.emit(Changed{}); });
  };
  emit(field);
  // Resetting the token ends the subscription, so the second emit leaves calls at 1.
  sub.reset();
  emit(field);
  EXPECT_EQ(calls, 1);

  // The subscriber side: an owner released with its token.
  auto owner = std::optional(make_owner(field));
  emit(field);
  auto weak_owner = owner->downgrade();
  // Dropping the owner's last strong handle releases its value, and the Subscription token inside
  // it goes too.
  owner.reset();
  // Outside any update the release runs at once, so the weak handle is already dead.
  EXPECT_FALSE(weak_owner.is_alive());
  emit(field);  // must not reach the released owner
}

TEST_F(EntityTest, DetachedSubscriptionEndsWithTheSubscriber) {
  auto field = make_field();
  int calls = 0;  // outlives the owner, so a call after its release is counted
  auto owner = std::optional(app().make<Owner>([&](Context<Owner>& cx) {
    Owner o;
    o.sub = cx.subscribe<Changed>(field,
                                  [&calls](Owner&, const Changed&, Context<Owner>&) { ++calls; });
    return o;
  }));
  // detach only zeroes the token's id, so the token's destructor no longer ends the subscription.
  // It then lasts while both field and owner live.
  app().update(*owner, [](Owner& o, Context<Owner>&) { o.sub.detach(); });
  auto emit = [&] { app().update(field, [](Field&, Context<Field>& cx) { cx.emit(Changed{3}); }); };
  emit();
  EXPECT_EQ(calls, 1);  // detached: it runs while the owner lives
  owner.reset();
  emit();
  // Releasing the owner ended the detached subscription, so the emit after the reset adds no call.
  EXPECT_EQ(calls, 1);
}

TEST_F(EntityTest, SubscriberMayDropTheEmitterDuringItsEvent) {
  auto field = std::optional(make_field());
  auto owner = make_owner(*field);
  std::vector<int> second_seen;
  auto second = app().subscribe<Changed>(
      *field, [&](const Changed& e, App&) { second_seen.push_back(e.value); });
  int released = 0;
  auto watch = app().observe_release<Field>(*field, [&](Field& f, App&) {
    EXPECT_EQ(f.value, 5);
    ++released;
  });
  // Setting the flag through an update puts it in the owner's value, which the handler sees as
  // `self`.
  app().update(owner, [](Owner& o, Context<Owner>&) { o.drop_field_on_event = true; });
  auto weak_field = field->downgrade();
  // A second strong handle keeps the field alive after the owner drops its own, so the first emit
  // tests only the loss of one handle.
  Entity<Field> emitter = *field;
  field.reset();
  app().update(emitter, [](Field& f, Context<Field>& cx) {
    f.value = 5;
    cx.emit(Changed{5});
  });
  // `emitter` is still held here, so only the owner's handle went.
  EXPECT_EQ(released, 0);
  EXPECT_THAT(app().read(owner).seen, ElementsAre(5));
  EXPECT_FALSE(app().read(owner).field.has_value());
  // Second subscribes after the owner, so it runs after the owner's handler has dropped the
  // owner's handle. It still gets event 5.
  EXPECT_THAT(second_seen, ElementsAre(5));  // later subscribers still get the event
  {
    Entity<Field> last = std::move(emitter);
    // The event is emitted while `last` still holds the field, so second receives 6. The block's
    // end drops the last handle, and the observer then sees value 5, because this update changes
    // no value.
    app().update(last, [](Field&, Context<Field>& cx) { cx.emit(Changed{6}); });
  }
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(weak_field.is_alive());
  EXPECT_THAT(second_seen, ElementsAre(5, 6));
}

// An entity whose only strong handle lives outside it and is dropped during its own update.
struct SelfDropper {
  // Points at the test's optional that holds the only strong handle, so the entity can reset that
  // handle from inside its own update.
  std::optional<Entity<SelfDropper>>* holder = nullptr;
  std::string text = "alive";
};

TEST_F(EntityTest, AnEntityMayDropItsLastHandleInsideItsOwnUpdate) {
  std::optional<Entity<SelfDropper>> holder =
      app().make<SelfDropper>([](Context<SelfDropper>&) { return SelfDropper{}; });
  app().update(*holder, [&](SelfDropper& s, Context<SelfDropper>&) { s.holder = &holder; });
  std::vector<std::string> log;
  auto watch = app().observe_release<SelfDropper>(
      *holder, [&](SelfDropper& s, App&) { log.push_back("released " + s.text); });
  auto weak = holder->downgrade();
  app().update(*holder, [&](SelfDropper& s, Context<SelfDropper>& cx) {
    // Drops the last strong handle during this entity's own update. The release is queued, so the
    // value can still be read and written for the rest of the body.
    s.holder->reset();
    s.text = "still here";  // the value outlives the update it is in
    log.push_back(app().is_alive(cx.entity_id()) ? "body: value kept" : "body: value gone");
  });
  // The release observer runs after the body and sees the text written after the drop.
  EXPECT_THAT(log, ElementsAre("body: value kept", "released still here"));
  EXPECT_FALSE(weak.upgrade().has_value());
}

TEST_F(EntityTest, ReadIsRefusedWhileTheEntityIsInAnUpdate) {
  auto field = make_field(4);
  app().update(field, [&](Field&, Context<Field>&) {
    // try_read returns null for an entity whose value is in an update, so nothing reads it there.
    EXPECT_EQ(app().try_read(field), nullptr);
    EXPECT_TRUE(app().is_in_update(field.id()));
  });
  ASSERT_NE(app().try_read(field), nullptr);
  EXPECT_EQ(app().try_read(field)->value, 4);
}

TEST_F(EntityTest, WeakHandlesUpdateOnlyWhileTheEntityLives) {
  auto field = std::optional(make_field());
  auto weak = field->downgrade();
  EXPECT_TRUE(weak.update(app(), [](Field& f, Context<Field>&) { f.value = 2; }));
  EXPECT_EQ(app().read(*field).value, 2);
  field.reset();
  // Once the last strong handle is gone, update returns false without running f. A count of 0
  // shows the value was released.
  EXPECT_FALSE(weak.update(app(), [](Field& f, Context<Field>&) { f.value = 3; }));
  EXPECT_EQ(app().entity_count(), 0u);
}

TEST_F(EntityTest, ObserverEntityIsToldOfARelease) {
  auto field = std::optional(make_field(9));
  struct Watcher {
    Subscription sub;
    int last_seen = 0;
  };
  auto watcher = app().make<Watcher>([&](Context<Watcher>& cx) {
    // This observer gets the watcher's own value along with the released field, so it can copy
    // from the field before the field goes.
    return Watcher{cx.observe_release(*field, [](Watcher& w, Field& f,
                                                 Context<Watcher>&) { w.last_seen = f.value; }),
                   0};
  });
  field.reset();
  // The release ran at depth 0 as soon as the handle was dropped, and the watcher recorded the
  // field's last value, 9.
  EXPECT_EQ(app().read(watcher).last_seen, 9);
}

TEST(EntityLifetimeTest, HandlesAndTokensMayOutliveTheApp) {
  std::optional<Entity<Field>> survivor;
  WeakEntity<Field> weak;
  Subscription sub;
  Task task;
  {
    TestApp t;
    survivor = t.app().make<Field>([](Context<Field>&) { return Field{1}; });
    weak = survivor->downgrade();
    sub = t.app().subscribe<Changed>(*survivor, [](const Changed&, App&) {});
    // The task's closure holds its own strong copy of the handle.
    task = t.app().foreground().after(std::chrono::seconds(1), [s = *survivor](App&) {});
  }
  // The weak handle stays alive because strong handles still exist, even though the App and the
  // entity's value are gone.
  EXPECT_TRUE(weak.is_alive());  // the handle remains, the App and the value are gone
  sub.reset();
  task.cancel();
  survivor.reset();
  // Dropping the last strong handle after the App has ended must still end the shared ref, which
  // leaves the weak handle dead.
  EXPECT_FALSE(weak.is_alive());
}

using EntityDeathTest = EntityTest;

TEST_F(EntityDeathTest, NestedUpdateOfTheSameEntityIsAContractBreak) {
  // The threadsafe style runs the death test in a newly started copy of the test binary instead of
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto field = make_field();
  EXPECT_EXIT(app().update(field,
                           [&](Field&, Context<Field>&) {
                             // A second update of `field` while its first update is still running
                             // must exit with code 1 and a message matching "re-entrant update".
                             app().update(field, [](Field& f, Context<Field>&) { f.value = 1; });
                           }),
              ::testing::ExitedWithCode(1), "re-entrant update");
}

}  // namespace
}  // namespace vorn::ui
