// The observer list: each observer once, in the order it joined, and
// observers that join or leave while the others are being told.

#include "base/observer_list.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Observer {
    std::string name;
    std::vector<std::string>* heard;
    std::function<void()> onTold;
    void told() {
        heard->push_back(name);
        if (onTold) onTold();
    }
};

void tellAll(const base::ObserverList<Observer>& list) {
    list.notify([](Observer& o) { o.told(); });
}

TEST(ObserverList, EachOnceInTheOrderItJoined) {
    std::vector<std::string> heard;
    Observer a{"a", &heard, {}}, b{"b", &heard, {}}, c{"c", &heard, {}};
    base::ObserverList<Observer> list;
    for (Observer* o : {&b, &a, &b, &c}) list.add(o);
    list.remove(&c);
    list.remove(&c);  // not there: nothing
    list.add(&c);
    tellAll(list);
    EXPECT_EQ(heard, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list.items(), (std::vector<Observer*>{&b, &a, &c}));
}

TEST(ObserverList, ChangesWhileBeingTold) {
    struct Observers {
        std::vector<std::string> heard;
        Observer first{"1", &heard, {}}, second{"2", &heard, {}}, third{"3", &heard, {}};
        Observer late{"late", &heard, {}};
        base::ObserverList<Observer> list;
    };
    struct Case {
        const char* what;
        // What the list undergoes while the first observer is told.
        std::function<void(Observers&)> change;
        std::vector<std::string> firstTime, secondTime;
    } cases[] = {
        {"nothing", [](Observers&) {}, {"1", "2", "3"}, {"1", "2", "3"}},
        // Left before its turn (e.g. destroyed): not told any more.
        {"the second leaves",
         [](Observers& o) { o.list.remove(&o.second); },
         {"1", "3"},
         {"1", "3"}},
        {"the first leaves",
         [](Observers& o) { o.list.remove(&o.first); },
         {"1", "2", "3"},
         {"2", "3"}},
        // Joined meanwhile: told from the next change on.
        {"another joins",
         [](Observers& o) { o.list.add(&o.late); },
         {"1", "2", "3"},
         {"1", "2", "3", "late"}},
        {"the third leaves and joins again",
         [](Observers& o) {
             o.list.remove(&o.third);
             o.list.add(&o.third);
         },
         {"1", "2", "3"},
         {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Observers o;
        for (Observer* each : {&o.first, &o.second, &o.third}) o.list.add(each);
        o.first.onTold = [&] {
            c.change(o);
            o.first.onTold = nullptr;
        };
        tellAll(o.list);
        EXPECT_EQ(o.heard, c.firstTime);
        o.heard.clear();
        tellAll(o.list);
        EXPECT_EQ(o.heard, c.secondTime);
    }
}

}  // namespace
