/*
 * Turns a connection target's "name=value" lines into a version 1 database parameter block for the
 * client library. The block is a version byte, then for each accepted line an item code, a length
 * byte and the value. Names are matched without regard to case against a table of known items,
 * with or without the isc_dpb_ prefix. The item's encoding decides whether the value is sent as
 * text or as a four-byte integer, or is refused. Lines with no "=" or with a blank name are
 * skipped; unknown names, unsupported items, text that is too long and malformed integers throw
 * EIBClientError.
 */
#include "db/dpb.hpp"

#include "base/text.hpp"

#include "db/errors.hpp"

#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace db {

namespace {

// Text values are copied as raw bytes, Integer values are parsed and written as four bytes, and
// Unsupported makes buildDpb throw.
enum class Encoding { Unsupported, Text, Integer };

// name is compared with the lowercased name after the prefix is removed, so table names must be
// lowercase and have no prefix.
struct Item {
    std::string_view name;  // without the "isc_dpb_" prefix
    unsigned char code;
    Encoding encoding;
};

// Every item the client's ibase.h documents. Only those with an encoding are
// sent; the rest are known, so a line naming one gets the "unsupported"
// error rather than the "unknown" one.
constexpr Item kItems[] = {
    {"cdd_pathname", isc_dpb_cdd_pathname, Encoding::Unsupported},
    {"allocation", isc_dpb_allocation, Encoding::Unsupported},
    {"journal", isc_dpb_journal, Encoding::Unsupported},
    {"page_size", isc_dpb_page_size, Encoding::Integer},
    {"num_buffers", isc_dpb_num_buffers, Encoding::Integer},
    {"buffer_length", isc_dpb_buffer_length, Encoding::Unsupported},
    {"debug", isc_dpb_debug, Encoding::Unsupported},
    {"garbage_collect", isc_dpb_garbage_collect, Encoding::Unsupported},
    {"verify", isc_dpb_verify, Encoding::Unsupported},
    {"sweep", isc_dpb_sweep, Encoding::Unsupported},
    {"enable_journal", isc_dpb_enable_journal, Encoding::Unsupported},
    {"disable_journal", isc_dpb_disable_journal, Encoding::Unsupported},
    {"dbkey_scope", isc_dpb_dbkey_scope, Encoding::Integer},
    {"number_of_users", isc_dpb_number_of_users, Encoding::Unsupported},
    {"trace", isc_dpb_trace, Encoding::Unsupported},
    {"no_garbage_collect", isc_dpb_no_garbage_collect, Encoding::Unsupported},
    {"damaged", isc_dpb_damaged, Encoding::Unsupported},
    {"license", isc_dpb_license, Encoding::Unsupported},
    {"sys_user_name", isc_dpb_sys_user_name, Encoding::Text},
    {"encrypt_key", isc_dpb_encrypt_key, Encoding::Unsupported},
    {"activate_shadow", isc_dpb_activate_shadow, Encoding::Unsupported},
    {"sweep_interval", isc_dpb_sweep_interval, Encoding::Integer},
    {"delete_shadow", isc_dpb_delete_shadow, Encoding::Unsupported},
    {"force_write", isc_dpb_force_write, Encoding::Integer},
    {"begin_log", isc_dpb_begin_log, Encoding::Unsupported},
    {"quit_log", isc_dpb_quit_log, Encoding::Unsupported},
    {"no_reserve", isc_dpb_no_reserve, Encoding::Integer},
    {"user_name", isc_dpb_user_name, Encoding::Text},
    {"password", isc_dpb_password, Encoding::Text},
    {"password_enc", isc_dpb_password_enc, Encoding::Text},
    {"sys_user_name_enc", isc_dpb_sys_user_name_enc, Encoding::Unsupported},
    {"interp", isc_dpb_interp, Encoding::Unsupported},
    {"online_dump", isc_dpb_online_dump, Encoding::Unsupported},
    {"old_file_size", isc_dpb_old_file_size, Encoding::Unsupported},
    {"old_num_files", isc_dpb_old_num_files, Encoding::Unsupported},
    {"old_file", isc_dpb_old_file, Encoding::Unsupported},
    {"old_start_page", isc_dpb_old_start_page, Encoding::Unsupported},
    {"old_start_seqno", isc_dpb_old_start_seqno, Encoding::Unsupported},
    {"old_start_file", isc_dpb_old_start_file, Encoding::Unsupported},
    {"drop_walfile", isc_dpb_drop_walfile, Encoding::Unsupported},
    {"old_dump_id", isc_dpb_old_dump_id, Encoding::Unsupported},
    {"wal_backup_dir", isc_dpb_wal_backup_dir, Encoding::Unsupported},
    {"wal_chkptlen", isc_dpb_wal_chkptlen, Encoding::Unsupported},
    {"wal_numbufs", isc_dpb_wal_numbufs, Encoding::Unsupported},
    {"wal_bufsize", isc_dpb_wal_bufsize, Encoding::Unsupported},
    {"wal_grp_cmt_wait", isc_dpb_wal_grp_cmt_wait, Encoding::Unsupported},
    {"lc_messages", isc_dpb_lc_messages, Encoding::Text},
    {"lc_ctype", isc_dpb_lc_ctype, Encoding::Text},
    {"cache_manager", isc_dpb_cache_manager, Encoding::Unsupported},
    {"shutdown", isc_dpb_shutdown, Encoding::Unsupported},
    {"online", isc_dpb_online, Encoding::Unsupported},
    {"shutdown_delay", isc_dpb_shutdown_delay, Encoding::Unsupported},
    {"reserved", isc_dpb_reserved, Encoding::Unsupported},
    {"overwrite", isc_dpb_overwrite, Encoding::Unsupported},
    {"sec_attach", isc_dpb_sec_attach, Encoding::Unsupported},
    {"disable_wal", isc_dpb_disable_wal, Encoding::Unsupported},
    {"connect_timeout", isc_dpb_connect_timeout, Encoding::Integer},
    {"dummy_packet_interval", isc_dpb_dummy_packet_interval, Encoding::Integer},
    {"gbak_attach", isc_dpb_gbak_attach, Encoding::Unsupported},
    {"sql_role_name", isc_dpb_sql_role_name, Encoding::Text},
    {"set_page_buffers", isc_dpb_set_page_buffers, Encoding::Unsupported},
    {"working_directory", isc_dpb_working_directory, Encoding::Unsupported},
    {"sql_dialect", isc_dpb_sql_dialect, Encoding::Integer},
    {"set_db_readonly", isc_dpb_set_db_readonly, Encoding::Unsupported},
    {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, Encoding::Unsupported},
    {"gfix_attach", isc_dpb_gfix_attach, Encoding::Unsupported},
    {"gstat_attach", isc_dpb_gstat_attach, Encoding::Unsupported},
    {"set_db_charset", isc_dpb_set_db_charset, Encoding::Unsupported},
    {"gsec_attach", isc_dpb_gsec_attach, Encoding::Unsupported},
    {"address_path", isc_dpb_address_path, Encoding::Unsupported},
    {"process_id", isc_dpb_process_id, Encoding::Unsupported},
    {"no_db_triggers", isc_dpb_no_db_triggers, Encoding::Unsupported},
    {"trusted_auth", isc_dpb_trusted_auth, Encoding::Unsupported},
    {"process_name", isc_dpb_process_name, Encoding::Unsupported},
    {"trusted_role", isc_dpb_trusted_role, Encoding::Unsupported},
    {"org_filename", isc_dpb_org_filename, Encoding::Unsupported},
    {"utf8_filename", isc_dpb_utf8_filename, Encoding::Unsupported},
    {"ext_call_depth", isc_dpb_ext_call_depth, Encoding::Unsupported},
    {"auth_block", isc_dpb_auth_block, Encoding::Unsupported},
    {"client_version", isc_dpb_client_version, Encoding::Unsupported},
    {"remote_protocol", isc_dpb_remote_protocol, Encoding::Unsupported},
    {"host_name", isc_dpb_host_name, Encoding::Unsupported},
    {"os_user", isc_dpb_os_user, Encoding::Unsupported},
    {"specific_auth_data", isc_dpb_specific_auth_data, Encoding::Unsupported},
    {"auth_plugin_list", isc_dpb_auth_plugin_list, Encoding::Unsupported},
    {"auth_plugin_name", isc_dpb_auth_plugin_name, Encoding::Unsupported},
    {"config", isc_dpb_config, Encoding::Unsupported},
    {"nolinger", isc_dpb_nolinger, Encoding::Unsupported},
    {"reset_icu", isc_dpb_reset_icu, Encoding::Unsupported},
    {"map_attach", isc_dpb_map_attach, Encoding::Unsupported},
    {"clear_map", isc_dpb_clear_map, Encoding::Unsupported},
};

// Removed only from the front of the lowercased name, so "ISC_DPB_USER_NAME" and "user_name" find
// the same item.
constexpr std::string_view kPrefix = "isc_dpb_";
// A version 1 block gives each value one length byte.
constexpr std::size_t kMaxValueLength = 255;

// Catches names made only of whitespace, which the empty() check alone would let through.
bool blank(std::string_view s) { return base::trimmed(s).empty(); }

// Parses a signed 32-bit number after trimming. Example: " 42 " gives 42, and "-1" is accepted.
// "+5", "42x", "" and "3000000000" all throw; the last because from_chars reports it out of range.
std::int32_t parseInteger(std::string_view text) {
    const std::string_view t = base::trimmed(text);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The message quotes the text as given, untrimmed.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw EIBClientError(base::format("'%.*s' is not a valid integer value",
                                          static_cast<int>(text.size()), text.data()));
    return v;
}

}  // namespace

std::string buildDpb(const std::vector<std::string>& lines) {
    // Every block starts with the version byte, so an empty list of lines gives a block of one
    // byte.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    for (const std::string& line : lines) {
        std::size_t eq = line.find('=');
        // A line without "=" has no name at all.
        if (eq == std::string::npos) continue;
        // The name is not trimmed: "user_name =x" keeps its trailing space and is then reported as
        // unknown.
        std::string_view written = std::string_view(line).substr(0, eq);
        if (written.empty() || blank(written)) continue;
        // Only the first "=" splits the line, so a value may contain "=". Text values are sent
        // untrimmed.
        std::string_view value = std::string_view(line).substr(eq + 1);

        std::string name = base::lowerCase(written);
        if (name.starts_with(kPrefix)) name.erase(0, kPrefix.size());

        const Item* item = nullptr;
        // The scan runs through the whole table, so the last entry with a matching name is the one
        // used.
        for (const Item& candidate : kItems)
            if (candidate.name == name) item = &candidate;
        // The message quotes the name as written, before lowercasing and before the prefix is
        // removed.
        if (!item)
            throw EIBClientError(base::format("DPB Constant (%.*s) is unknown",
                                              static_cast<int>(written.size()), written.data()));

        switch (item->encoding) {
        case Encoding::Unsupported:
            // Thrown whatever the value is, so a known but unsupported item stops the whole block
            // from being built.
            throw EIBClientError(
                base::format("DPB Constant (isc_dpb_%s) is unsupported", name.c_str()));
        case Encoding::Text:
            // Example: a 255-byte value fits its single length byte; a 256-byte value would not,
            // so it throws.
            if (value.size() > kMaxValueLength)
                throw EIBClientError(
                    base::format("DPB value of isc_dpb_%s is too long", name.c_str()));
            dpb += static_cast<char>(item->code);
            dpb += static_cast<char>(value.size());
            dpb.append(value);
            break;
        case Encoding::Integer: {
            // A negative number is carried as its two's-complement bit pattern; for example, -1
            // becomes four 0xff bytes.
            auto v = static_cast<std::uint32_t>(parseInteger(value));
            dpb += static_cast<char>(item->code);
            // Example: 8192 is written as a length of 4, then bytes 0x00 0x20 0x00 0x00.
            dpb += static_cast<char>(4);
            // Little-endian, as the block's numbers are defined.
            for (int shift = 0; shift < 32; shift += 8)
                dpb += static_cast<char>((v >> shift) & 0xff);
            break;
        }
        }
    }
    // Items are written in input order; a name given twice is sent twice.
    return dpb;
}

}  // namespace db
