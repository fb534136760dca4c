/*
 * Sorts a caught exception into a FailureInfo and builds the texts of the handler error box and
 * the start-up report. describeFailure rethrows the exception_ptr to tell types apart; the text
 * functions take raw message bytes, convert them with base::displayText and add a closing stop by
 * rules of their own.
 */
#include "app/failure_text.hpp"

#include "base/exception.hpp"
#include "base/text.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace app {
namespace {

// The demangler allocates its result with malloc, hence std::free as deleter; on a nonzero status
// or null result the mangled name is returned as it stands.
std::string className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

QString hex8(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// Cuts after `limit` characters, never inside a surrogate pair.
QString cutToCharacters(const QString& text, qsizetype limit) {
    qsizetype units = 0;
    // chars counts characters, units UTF-16 code units; a high surrogate with a unit after it
    // counts as two. With limit 2, "a😀b" keeps three units, the emoji whole.
    for (qsizetype chars = 0; chars < limit && units < text.size(); ++chars)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

}  // namespace

FailureInfo describeFailure(std::exception_ptr failure) {
    FailureInfo info;
    try {
        if (failure) std::rethrow_exception(failure);
        info.kind = "Exception";
        info.message = unknownFailureMessage;
    } catch (const base::Exception& e) {
        info.kind = e.kind();
        info.message = e.message();
        info.siteCode = e.siteCode();
        // Only base::EAbort and types derived from it are silent.
        info.silent = dynamic_cast<const base::EAbort*>(&e) != nullptr;
    } catch (const std::exception& e) {
        info.kind = className(typeid(e));
        info.message = e.what();
    } catch (...) {
        info.kind = "Exception";
        info.message = unknownFailureMessage;
    }
    return info;
}

QString errorBoxText(std::string_view message) {
    // Taken as unsigned so bytes above 127, such as accented letters of a single-byte character
    // set, also get the stop: "Lost connection" gets one, "Failed!" not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        std::string withStop(message);
        withStop += '.';
        return base::displayText(withStop);
    }
    return base::displayText(message);
}

QString startupReportMessage(std::string_view message) {
    // Unlike errorBoxText, any other last byte gets the stop: "Failed!" becomes "Failed!.".
    const QString stop = message.empty() || message.back() == '.' ? QString() : QStringLiteral(".");
    return base::displayText(message) + stop;
}

QString startupReportText(std::string_view kind, const QString& moduleName, std::uint32_t siteCode,
                          std::string_view message) {
    // Filled in one pass, so a "%" inside the message stays literal.
    const QString arguments[] = {base::displayText(kind), moduleName, hex8(siteCode),
                                 startupReportMessage(message)};
    static constexpr char pattern[] = "Exception %s in module %s at %p.\r\n%s\r\n";
    QString text;
    std::size_t next = 0;
    for (const char* p = pattern; *p; ++p) {
        // The pattern holds four placeholders, each taking the next argument in order; %p is only
        // the slot for the hex site code, and other characters are copied as Latin-1.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'p')) {
            text += arguments[next++];
            ++p;
        } else {
            text += QLatin1Char(*p);
        }
    }
    // The cut counts characters, so an overlong message loses its end, trailing line break
    // included.
    return cutToCharacters(text, startupReportMaxLength);
}

}  // namespace app
