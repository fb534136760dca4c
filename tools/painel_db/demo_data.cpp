/*
 * Fills an empty panel database with a demo shop: thirty product rows in TBL_MEMBROS, six shelf
 * rows in TBL_BIBLIOTECA and one row in TBL_CONFIGURACAO, all written in one transaction. Each
 * product marked as a promotion also gets a picture, drawn as raw RGB by packshot and handed to
 * graphics::writeJpegFile, and its row stores the picture's file name. fillDemo checks all three
 * tables for rows before it inserts anything, and it commits only after every insert has run.
 */
#include "tools/painel_db/demo_data.hpp"

#include "tools/painel_db/schema.hpp"

#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"
#include "graphics/jpeg_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace paineldb {

namespace {

// One demo product; promotion decides whether the row gets a photo and whether "True" or "False"
// is stored in FREQUENTA.
struct Product {
    const char* name;
    const char* brand;
    const char* price;
    bool promotion;
};

// Name, brand and price go into the three columns the panel shows; texts
// are stored as UTF-8 bytes.
constexpr Product kProducts[] = {
    {"Arroz Tipo 1 5kg", "Tio Urbano", "R$ 27,90", true},
    {"Feijão Carioca 1kg", "Kicaldo", "R$ 8,49", false},
    {"Açúcar Refinado 1kg", "União", "R$ 4,99", false},
    {"Café Torrado 500g", "Pilão", "R$ 18,90", true},
    {"Óleo de Soja 900ml", "Soya", "R$ 7,29", false},
    {"Leite Integral 1L", "Piracanjuba", "R$ 5,19", false},
    {"Macarrão Espaguete 500g", "Renata", "R$ 4,59", false},
    {"Molho de Tomate 340g", "Pomarola", "R$ 3,39", false},
    {"Farinha de Trigo 1kg", "Dona Benta", "R$ 5,79", false},
    {"Sal Refinado 1kg", "Cisne", "R$ 2,49", false},
    {"Manteiga 200g", "Aviação", "R$ 12,90", true},
    {"Biscoito Cream Cracker", "Vitarella", "R$ 4,29", false},
    {"Achocolatado 400g", "Nescau", "R$ 9,99", false},
    {"Sabão em Pó 1,6kg", "Omo", "R$ 24,90", true},
    {"Detergente 500ml", "Ypê", "R$ 2,39", false},
    {"Papel Higiênico 12 rolos", "Neve", "R$ 21,90", false},
    {"Creme Dental 90g", "Colgate", "R$ 4,49", false},
    {"Sabonete 85g", "Lux", "R$ 1,99", false},
    {"Shampoo 350ml", "Seda", "R$ 13,49", false},
    {"Refrigerante Cola 2L", "Coca-Cola", "R$ 9,49", true},
    {"Suco de Laranja 1L", "Del Valle", "R$ 7,99", false},
    {"Água Mineral 1,5L", "Crystal", "R$ 2,99", false},
    {"Cerveja Lata 350ml", "Brahma", "R$ 3,79", false},
    {"Queijo Muçarela kg", "Tirolez", "R$ 44,90", false},
    {"Presunto Cozido kg", "Sadia", "R$ 32,90", false},
    {"Frango Congelado kg", "Seara", "R$ 11,99", true},
    {"Carne Moída kg", "Friboi", "R$ 36,90", false},
    {"Ovos Brancos dúzia", "Granja Mantiqueira", "R$ 10,90", false},
    {"Banana Prata kg", "Hortifruti", "R$ 5,99", false},
    {"Pão de Forma 500g", "Pullman", "R$ 8,99", false},
};

// Colour channels as fractions, nominally 0 to 1; put clamps them into that range before scaling
// them to bytes.
struct Rgb {
    double r, g, b;
};

// A simple packshot: a gradient backdrop, a package with a label band and
// a round price seal, coloured per product.
std::vector<std::uint8_t> packshot(int width, int height, int seed) {
    // Eight colours: seed picks the package colour, and the entry three places further round gives
    // the stripe below the label, so seed 1 uses entry 1 for the package and entry 4 for the
    // stripe.
    const Rgb palette[] = {{0.85, 0.33, 0.10}, {0.12, 0.47, 0.71}, {0.17, 0.63, 0.17},
                           {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29},
                           {0.89, 0.47, 0.76}, {0.74, 0.74, 0.13}};
    const Rgb main = palette[seed % 8];
    const Rgb accent = palette[(seed + 3) % 8];
    // Row-major buffer, three bytes per pixel, top row first: 320×240 gives 230400 bytes.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    auto put = [&](int x, int y, Rgb c) {
        auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        // Clamping before scaling turns out-of-range values into 0 or 255 instead of letting them
        // wrap; the cast truncates, so 0.5 gives 127.
        p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255);
        p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255);
        p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255);
    };
    // For 320×240 the package covers x 96..223 and y 40..215, and the seal is centred at (230.4,
    // 67.2) with radius 38.4, overlapping the package's upper right corner.
    const int bx0 = width * 3 / 10, bx1 = width * 7 / 10;
    const int by0 = height / 6, by1 = height * 9 / 10;
    const double sealX = width * 0.72, sealY = height * 0.28, sealR = height * 0.16;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Backdrop gradient: t runs from 0 on the top row toward 1 at the bottom, darkening
            // the colour from (0.97, 0.95, 0.90) to about (0.72, 0.75, 0.75).
            double t = static_cast<double>(y) / height;
            Rgb c{0.97 - 0.25 * t, 0.95 - 0.2 * t, 0.90 - 0.15 * t};
            if (x >= bx0 && x < bx1 && y >= by0 && y < by1) {
                // Half a sine wave across the package width: shade is 0.8 at both edges and 1.0 in
                // the middle.
                double shade = 0.8 + 0.2 * std::sin(3.14159 * (x - bx0) / (bx1 - bx0));
                c = {main.r * shade, main.g * shade, main.b * shade};
                // Splits the package height into ten bands; at height 240, bands 4 and 5 (y
                // 111..145) form the pale label and band 6 (y 146..163) the accent stripe.
                int band = (y - by0) * 10 / (by1 - by0);
                if (band == 4 || band == 5) c = {0.98, 0.97, 0.93};
                if (band == 6) c = {accent.r, accent.g, accent.b};
            }
            double dx = x - sealX, dy = y - sealY;
            // Tested after the package, so the seal is drawn on top where the two overlap.
            if (dx * dx + dy * dy < sealR * sealR) c = {0.95, 0.80, 0.10};
            put(x, y, c);
        }
    }
    return rgb;
}

// Returns true only when count(*) yields a row whose value is zero; if no row is fetched, the
// table counts as not empty.
bool tableEmpty(db::Connection& connection, db::Transaction& transaction, const char* table) {
    db::Statement count(connection, transaction);
    count.prepare(std::string("select count(*) from ") + table);
    count.execute();
    return count.fetch() && count.value(0).integer == 0;
}

}  // namespace

// Opens the connection itself and leaves closing it to the caller; photo files written before a
// later failure stay on disk.
std::string fillDemo(db::Connection& connection, const std::string& photoFolder,
                     const std::string& photoPrefix) {
    connection.open();
    db::Transaction transaction(&connection);
    transaction.start();
    // Every table is checked before any insert, so a database that already holds rows is refused
    // unchanged.
    for (const char* table : {"TBL_MEMBROS", "TBL_CONFIGURACAO", "TBL_BIBLIOTECA"})
        if (!tableEmpty(connection, transaction, table))
            throw db::EIBClientError(
                base::format("%s already holds rows; demo fills only an empty database", table));

    // Prepared once and bound again for each product; all eight parameters are set every time, so
    // no value carries over from the previous row.
    db::Statement insert(connection, transaction);
    insert.prepare(
        "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_CIDADE, MEM_UF, "
        "FREQUENTA, MEM_FOTO, DIZIMISTA) values (?, ?, ?, ?, ?, ?, ?, ?)");
    int code = 0, promotions = 0;
    for (const Product& p : kProducts) {
        // Codes run 10, 20, ... 300; the summary divides by 10 to report the product count.
        code += 10;
        insert.setInteger(0, code);
        insert.setBytes(1, p.name);
        insert.setBytes(2, p.brand);
        insert.setBytes(3, p.price);
        insert.setBytes(4, "SP");
        insert.setBytes(5, p.promotion ? "True" : "False");
        if (p.promotion) {
            ++promotions;
            // Files are numbered by the promotion count, promo01.jpg to promo06.jpg for the six
            // promotions, and the same count seeds the packshot colours.
            std::string file = base::format("promo%02d.jpg", promotions);
            try {
                graphics::writeJpegFile(photoFolder + "/" + file, 320, 240,
                                        packshot(320, 240, promotions), {.quality = 85});
            } catch (const base::Exception& e) {
                throw db::EIBClientError(base::format("Cannot write %s/%s: %s", photoFolder.c_str(),
                                                      file.c_str(), e.message().c_str()));
            }
            // The stored name is the prefix plus the file name; MEM_FOTO is VARCHAR(40), so the
            // caller must keep the prefix short enough.
            insert.setBytes(6, photoPrefix + file);
        } else {
            // A product without a promotion gets NULL, which also clears the photo name bound for
            // the previous row.
            insert.setNull(6);
        }
        insert.setBytes(7, "Oferta da semana");
        insert.execute();
    }

    db::Statement shelf(connection, transaction);
    shelf.prepare(
        "insert into TBL_BIBLIOTECA (BIB_CODIGO, BIB_LIVRO, BIB_CATEGORIA, BIB_MEMBRO, "
        "BIB_DTDEVOL, BIB_STATUS) values (?, ?, ?, ?, ?, ?)");
    const char* shelves[][2] = {{"Mercearia", "Corredor 1"}, {"Bebidas", "Corredor 2"},
                                {"Limpeza", "Corredor 3"},   {"Higiene", "Corredor 4"},
                                {"Frios", "Balcão"},         {"Hortifruti", "Entrada"}};
    int shelfCode = 0;
    for (const auto& s : shelves) {
        // Shelf codes run from 1 to 6.
        shelf.setInteger(0, ++shelfCode);
        shelf.setBytes(1, s[0]);
        shelf.setBytes(2, "Seção");
        shelf.setBytes(3, s[1]);
        shelf.setBytes(4, "31/12/2026");
        shelf.setBytes(5, "Ativo");
        shelf.execute();
    }

    // CON_CODIGO is VARCHAR(40), hence the quoted '1'; COD_SENHA starts the ticket number at 1.
    execute(connection, transaction,
            "insert into TBL_CONFIGURACAO (CON_CODIGO, CON_NOME, CON_MENSAGEM, COD_PEDIDO, "
            "COD_SENHA) values ('1', 'REZEDUR VELMORANTE', 'Bem-vindo!', 1, 1)");
    transaction.commit();
    // code / 10 gives 30, the number of products inserted.
    return base::format("%d products, %d promotions with photos in %s, one configuration row",
                        code / 10, promotions, photoFolder.c_str());
}

}  // namespace paineldb
