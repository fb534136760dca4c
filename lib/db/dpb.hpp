#pragma once
// The connection request: a database parameter block built from
// "name=value" lines.

#include <string>
#include <vector>

namespace db {

// Builds a version 1 block from the lines in their order. A line's name is
// the text before its first "=", lower-cased, without a leading "isc_dpb_";
// blanks stay part of it. Lines with an empty or blank name are skipped.
// Fails with EIBClientError for a name that is no parameter block item, or
// one this connection does not support.
std::string buildDpb(const std::vector<std::string>& lines);

}  // namespace db
