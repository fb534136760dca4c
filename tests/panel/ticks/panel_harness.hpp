#pragma once
// The panel and its data module built as start-up builds them, on a
// database of the test's choosing, with the timers stopped so that every
// tick is the test's own call, and the failures ticks report collected.

#include "data/data_module.hpp"
#include "panel/panel_form.hpp"
#include "support/failure_recorder.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tickstest {

class PanelHarness {
public:
    PanelHarness();
    ~PanelHarness();
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;

    // Creates the form, then the module bound to it, and opens the module;
    // activates unless told not to.
    void start(const std::string& databaseName, const std::vector<std::string>& params,
               bool activate = true);
    // Destroys the module, then the form, as shutdown does.
    void stop();

    panel::PanelForm& form() { return *form_; }
    data::DataModule& module() { return *module_; }

    // One tick through the same failure boundary the timers use; returns
    // the failure it reported as "Kind: message", empty when it ran through.
    std::string listTick();
    std::string promotionTick();

    std::string listCode() const;
    std::string promotionCode() const;
    std::string ticket() const;
    const std::vector<std::string>& failures() const noexcept { return failures_.reports(); }
    // Clean runs of ticks reported so far.
    int recoveries() const noexcept { return failures_.recoveries(); }
    // Nobody at the screen (false), as an unattended panel's application says.
    void setAttended(bool attended) noexcept { failures_.setAttended(attended); }

private:
    template <typename Fn>
    std::string tick(Fn fn);

    painel_test::FailureRecorder failures_;
    std::unique_ptr<panel::PanelForm> form_;
    std::unique_ptr<data::DataModule> module_;
};

}  // namespace tickstest
