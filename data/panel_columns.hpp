#pragma once
// The columns the panel shows, named once by their role. The list and the
// promotion are rows of the same members table, so a role is the same
// column in both; the ticket is a column of the configuration row. The
// data module declares the fields, the form binds its controls, the ticks
// and the live reading read them by these names.

namespace data::columns {

// A product row, of the list or of the promotion.
inline constexpr char kCode[] = "MEM_CODIGO";
inline constexpr char kName[] = "MEM_NOME";
inline constexpr char kBrand[] = "MEM_ENDERECO";
inline constexpr char kPrice[] = "MEM_CIDADE";
// The picture file of a promotion.
inline constexpr char kPhotoPath[] = "MEM_FOTO";

// The configuration row: the number of the ticket being served.
inline constexpr char kTicket[] = "COD_SENHA";

}  // namespace data::columns
