// The call of a new number as the panel makes it: the chime and the spoken
// number captured from the test's own ALSA device, calls that never overlap,
// a device that is not there told once and its box closed by an unattended
// panel, and the flash read off the form's pixels.

#include "app/app_fixture.hpp"

#include "panel/live_ticket.hpp"
#include "panel/panel_form.hpp"
#include "panel/sound_call.hpp"
#include "panel/ticket_call.hpp"
#include "panel/ticket_flash.hpp"
#include "sound/speech.hpp"
#include "support/failure_recorder.hpp"
#include "support/sound_capture.hpp"

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

using apptest::AppFixture;
using painel_test::SoundCapture;
using painel_test::spinUntil;
using Samples = std::vector<std::int16_t>;

const sound::Sound& chime() {
    static const sound::Sound sound = sound::readWaveFile(PAINEL_CHIME_WAV);
    return sound;
}

// The captured samples cut at each chime: what followed each, in order.
// The chime is played unchanged, so it is found sample for sample.
std::vector<Samples> afterEachChime(const Samples& captured) {
    const Samples& bell = chime().samples;
    std::vector<Samples> parts;
    auto at = std::search(captured.begin(), captured.end(), bell.begin(), bell.end());
    EXPECT_EQ(at, captured.begin()) << "every call starts with the chime";
    while (at != captured.end()) {
        const auto from = at + static_cast<std::ptrdiff_t>(bell.size());
        at = std::search(from, captured.end(), bell.begin(), bell.end());
        parts.emplace_back(from, at);
    }
    return parts;
}

double seconds(const Samples& samples) { return double(samples.size()) / 22050.0; }

// The length "Senha <number>" takes in pt-br; espeak-ng varies a little
// from one synthesis to the next.
double spokenSeconds(int number) {
    return sound::Speech("pt-br").say("Senha " + std::to_string(number)).seconds();
}

class TicketCall : public AppFixture {
protected:
    SoundCapture capture;
};

TEST_F(TicketCall, EachNewNumberChimesThenIsSpokenAndAnUnchangedOneIsSilent) {
    panel::PanelForm form;
    form.createTicketDisplay(false, panel::makeTicketCall(form, {PAINEL_CHIME_WAV, "pt-br"}));
    panel::TicketCall& call = *form.ticketDisplay()->call();
    painel_test::FailureRecorder failures;
    struct Step {
        const char* shown;
        std::optional<int> spoken;  // nullopt: chime alone; for "": nothing at all
    };
    const Step steps[] = {
        {"5", {}},      {"5", {}},  {"42", 42},    {"42", {}}, {"7", 7}, {"1042", 1042},
        {"9999", 9999}, {"-5", {}}, {"12345", {}}, {"", {}},   {"0", 0},
    };
    std::size_t calls = 0;
    std::optional<QString> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        const QString shown = QString::fromLatin1(step.shown);
        form.showSnapshotTicket(shown);
        const bool called = before && *before != shown && !shown.isEmpty();
        before = shown;
        ASSERT_TRUE(spinUntil([&] { return call.idle(); }));
        const std::vector<Samples> parts = afterEachChime(capture.samples());
        if (called) ++calls;
        ASSERT_EQ(parts.size(), calls) << "one chime per new number, none otherwise";
        if (!called) continue;
        if (!step.spoken) {
            EXPECT_TRUE(parts.back().empty()) << "only numbers up to 9999 are spoken";
            continue;
        }
        const double expected = spokenSeconds(*step.spoken);
        EXPECT_NEAR(seconds(parts.back()), expected, 0.05 * expected);
    }
    EXPECT_TRUE(failures.reports().empty());
}

TEST_F(TicketCall, ANumberCalledWhileOneSoundsFollowsItAndOnlyTheLatestOfSeveral) {
    painel_test::FailureRecorder failures;
    panel::SoundCall::Parts parts{chime(), "pt-br", SoundCapture::kHeldDevice};
    panel::SoundCall call(std::move(parts), nullptr);
    capture.release();  // the check of the device at start
    call.call(QStringLiteral("7"));
    ASSERT_TRUE(spinUntil([&] { return call.callsStarted() == 1; }));
    // The device holds the first call; these return at once all the same,
    // so the painting thread never waits for a sound.
    call.call(QStringLiteral("2000"));
    call.call(QStringLiteral("9999"));
    EXPECT_FALSE(call.idle());
    capture.release(2);
    ASSERT_TRUE(spinUntil([&] { return call.idle(); }));
    EXPECT_EQ(call.callsStarted(), 2);
    const std::vector<Samples> said = afterEachChime(capture.samples());
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NEAR(seconds(said[0]), spokenSeconds(7), 0.05 * spokenSeconds(7));
    const double latest = spokenSeconds(9999);
    EXPECT_NEAR(seconds(said[1]), latest, 0.05 * latest);
    EXPECT_GT(std::abs(seconds(said[1]) - spokenSeconds(2000)), 0.1 * latest);
    EXPECT_TRUE(failures.reports().empty());
}

TEST_F(TicketCall, NoSoundDeviceIsOneBoxThatAnUnattendedPanelClosesAtTheNextCall) {
    application->setUnattended(std::chrono::seconds(30));
    apptest::Told told(*application);
    std::vector<QString> dismissedWhileOpen;
    panel::SoundCall::Parts parts{chime(), "", SoundCapture::kMissingDevice};
    panel::SoundCall call(std::move(parts), nullptr);
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        // The panel goes on silent; its next call runs cleanly and closes
        // the box.
        const std::size_t before = boxes->dismissed.size();
        call.call(QStringLiteral("8"));
        spinUntil([&] { return boxes->dismissed.size() > before; });
    };
    ASSERT_TRUE(spinUntil([&] { return !boxes->shown.empty() && boxes->open == 0; }));
    ASSERT_EQ(boxes->shown.size(), 1u);
    const std::string text = boxes->shown[0].text.toStdString();
    EXPECT_EQ(text.rfind(std::string("The sound device ") + SoundCapture::kMissingDevice +
                             " cannot be opened: ",
                         0),
              0u)
        << text;
    ASSERT_EQ(boxes->dismissed.size(), 1u);
    // Silent from then on, and clean: no further box nor line.
    call.call(QStringLiteral("9"));
    ASSERT_TRUE(spinUntil([&] { return call.idle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(told.linesStarting("painel: error in ticket call: ESoundError: The sound device"),
              1u);
    EXPECT_EQ(told.linesStarting("painel: ticket call runs cleanly again"), 1u);
    EXPECT_TRUE(capture.samples().empty());
}

TEST_F(TicketCall, AFlashInvertsTheNumbersAreaThreeTimesThenLeavesItAsDrawn) {
    panel::PanelForm form;
    form.createTicketDisplay(false, panel::makeTicketCall(form, {"", "", true}));
    // The restored window ends above "Senha:"; maximised, it shows it.
    form.resize(900, 700);
    form.show();
    form.showSnapshotTicket(QStringLiteral("41"));
    auto* flash = form.findChild<panel::TicketFlash*>();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->timer()->interval() * (2 * panel::TicketFlash::kFlashes - 1),
              panel::TicketFlash::kDurationMs);
    flash->timer()->stop();
    form.showSnapshotTicket(QStringLiteral("42"));
    ASSERT_TRUE(flash->running()) << "a new number starts it";
    flash->timer()->stop();  // the test steps it
    const QRect area = form.ticketLabel()->geometry();
    auto picture = [&] { return form.grab(area).toImage().convertToFormat(QImage::Format_RGB32); };
    // What the area shows when not inverted: the number over the background.
    flash->hide();
    const QImage plain = picture();
    QImage inverse = plain;
    inverse.invertPixels();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_EQ(plain.size(), area.size());
    ASSERT_NE(plain, inverse);
    flash->show();

    int inversions = 0;
    bool wasInverted = false;
    for (int step = 0; step < 2 * panel::TicketFlash::kFlashes + 2; ++step) {
        SCOPED_TRACE(step);
        const QImage now = picture();
        const bool inverted = now == inverse;
        EXPECT_TRUE(inverted || now == plain) << "either the area or its exact inverse";
        EXPECT_EQ(inverted, flash->inverted());
        if (inverted && !wasInverted) ++inversions;
        wasInverted = inverted;
        flash->step();
    }
    EXPECT_EQ(inversions, panel::TicketFlash::kFlashes);
    EXPECT_FALSE(flash->running());
    EXPECT_EQ(picture(), plain) << "as drawn once it is over";
    // The same number again starts nothing.
    form.showSnapshotTicket(QStringLiteral("42"));
    EXPECT_FALSE(flash->running());
}

TEST_F(TicketCall, WithoutOptionsThereIsNoCallNorFlash) {
    panel::PanelForm form;
    EXPECT_EQ(panel::makeTicketCall(form, {}), nullptr);
    panel::setUpTicket(form, {});
    EXPECT_EQ(form.ticketDisplay(), nullptr);
    EXPECT_EQ(form.findChild<panel::TicketFlash*>(), nullptr);
}

}  // namespace
