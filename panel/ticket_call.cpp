/*
 * Builds the panel's call from its options. A SoundCall is made only when a chime or voice is set,
 * and a TicketFlash only when flash is. A FormCall then hands each number to whichever of the two
 * exist. A chime file that fails to open is caught here and given to SoundCall to report, so the
 * voice still works.
 */
#include "panel/ticket_call.hpp"

#include "panel/call_overlay.hpp"
#include "panel/chime.hpp"
#include "panel/panel_form.hpp"
#include "panel/sound_call.hpp"
#include "panel/ticket_flash.hpp"

#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

namespace panel {

namespace {

class FormCall final : public TicketCall {
public:
    FormCall(std::unique_ptr<SoundCall> sound, TicketFlash* flash)
        : sound_(std::move(sound)), flash_(flash) {}

    void call(const QString& number) override {
        if (sound_) sound_->call(number);
        if (flash_) flash_->start();
    }
    // Only the sound counts, so with no sound part the call is always idle.
    bool idle() const override { return !sound_ || sound_->idle(); }

private:
    std::unique_ptr<SoundCall> sound_;
    // A child of the form, which may go first.
    QPointer<TicketFlash> flash_;
};

}  // namespace

std::unique_ptr<TicketCall> makeTicketCall(PanelForm& form, const CallOptions& options) {
    if (!options.any()) return nullptr;
    std::unique_ptr<SoundCall> sound;
    if (!options.chimeFile.empty() || !options.voice.empty()) {
        SoundCall::Parts parts;
        parts.voice = options.voice;
        parts.device = options.device;
        std::exception_ptr chimeFailure;
        if (!options.chimeFile.empty()) {
            try {
                parts.chime = openChime(options.chimeFile);
            } catch (...) {
                chimeFailure = std::current_exception();
            }
        }
        sound = std::make_unique<SoundCall>(std::move(parts), chimeFailure);
    }
    // With the call shown large, that is what flashes.
    QWidget* flashed = form.callOverlay();
    if (!flashed) flashed = form.ticketLabel();
    // The flash takes flashed's parent widget as its own, so the form owns it and FormCall keeps
    // only a QPointer.
    TicketFlash* flash = options.flash ? new TicketFlash(*flashed) : nullptr;
    return std::make_unique<FormCall>(std::move(sound), flash);
}

}  // namespace panel
