/*
 * Checks MainEventCenter dispatch. Subscribers for a name run in subscription order only when that
 * exact, case-sensitive name is fired. Remove drops one name and Clear drops all of them. A
 * subscriber may clear the center while it is firing without cutting short the round already under
 * way.
 */
#include "ZLMain/MainEventCenter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fundo/bind.h"

TEST(MainEventCenterTest, SubscribersRunInOrderForTheirExactName) {
  MainEventCenter events;
  events.Fire("Login", 0);  // nobody listens: nothing happens
  std::string trace;
  events.Subscribe("Login", base::Bind([&](int value) { trace += "a" + std::to_string(value); }));
  events.Subscribe("Login", base::Bind([&](int) { trace += "b"; }));
  events.Subscribe("Other", base::Bind([&](int) { trace += "o"; }));
  events.Fire("Login", 7);
  // The lower-case name matches nothing, so trace stays "a7b": "a" with the fired 7, then "b".
  events.Fire("login", 7);
  EXPECT_EQ(trace, "a7b");

  events.Remove("Login");
  events.Fire("Login", 0);
  events.Fire("Other", 0);
  EXPECT_EQ(trace, "a7bo");

  events.Clear();
  events.Fire("Other", 0);
  EXPECT_EQ(trace, "a7bo");
}

TEST(MainEventCenterTest, SubscriberMayClearWhileFiring) {
  MainEventCenter events;
  int runs = 0;
  events.Subscribe("Login", base::Bind([&](int) {
                     ++runs;
                     events.Clear();
                   }));
  events.Subscribe("Login", base::Bind([&](int) { ++runs; }));
  events.Fire("Login", 0);
  // The first subscriber cleared the center, yet the second still ran in this round; later fires
  // find nobody.
  EXPECT_EQ(runs, 2);
  events.Fire("Login", 0);
  EXPECT_EQ(runs, 2);
}
