// The panel's promotion tick is the service manager's heartbeat: ready at
// the first tick, alive at each one after.

#include "panel/panel_form.hpp"
#include "support/fake_service_manager.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class ServiceNotify : public ::testing::Test {
protected:
    void TearDown() override { painel_test::takeNotifySocket(std::nullopt); }
    painel_test::TempFolder folder_;
};

TEST_F(ServiceNotify, ThePromotionTickIsTheHeartbeat) {
    painel_test::FakeServiceManager manager(folder_.file("notify"));
    ASSERT_TRUE(manager.bound());
    panel::PanelForm form;
    form.promotionTimer()->stop();
    form.listTimer()->stop();
    painel_test::takeNotifySocket(folder_.file("notify"));
    EXPECT_TRUE(manager.received().empty()) << "nothing before the first tick";
    form.stepPromotion();
    form.stepPromotion();
    EXPECT_EQ(manager.received(), (std::vector<std::string>{"READY=1", "WATCHDOG=1"}));
}

}  // namespace
