/*
 * Builds the data a panel form binds to, entirely in memory, so the form's tests and the
 * screenshot tool need no database. Rows given as Promotion or Member values become records of
 * MemoryDatasets whose columns and field names are the ones the form's controls look up. A
 * MemoryModule owns three datasets and a DataSource over each; the order of use is construct, then
 * bind(form), then open(), because the controls show nothing until their datasets open. The module
 * must outlive any form bound to it, since the form is handed references to its sources.
 */
#pragma once
// A panel form's controls bound to datasets in memory with the fields, and
// the names, of the data module's.

#include "db/data_source.hpp"
#include "panel/panel_form.hpp"
#include "support/memory_dataset.hpp"

#include <memory>
#include <string>
#include <vector>

namespace panel_test {

using painel_test::column;

// One promotion row; each string is stored as given, so the price keeps its decimal comma and an
// empty photo stays empty.
struct Promotion {
    int code;
    std::string name, brand, price, photo;
};

// One list row: the same fields as a promotion, without a photo.
struct Member {
    int code;
    std::string name, brand, price;
};

// Codes 101 and 102; the tests expect the first to show after open and the second after last().
inline std::vector<Promotion> twoPromotions() {
    return {{101, "Cafe Pilao", "Pilao", "12,90", "foto1.jpg"},
            {102, "Leite", "Italac", "4,50", "foto2.jpg"}};
}

// Row i gets code i * 10, so members(40) has codes 10 to 400 and prices "1,99" to "40,99"; a count
// of 0 or less gives an empty list.
inline std::vector<Member> members(int count) {
    std::vector<Member> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i * 10, "Produto " + std::to_string(i), "Marca " + std::to_string(i),
                        std::to_string(i) + ",99"});
    return rows;
}

// The promotion, the list and the products with their sources, with the
// fields the form's controls name.
class MemoryModule {
public:
    // Copies the rows; nothing passed in is kept, so temporaries are fine as arguments.
    MemoryModule(const std::vector<Promotion>& promotions, const std::vector<Member>& listed) {
        std::vector<db::Record> promotionRows;
        for (const auto& p : promotions)
            promotionRows.push_back({{painel_test::MemoryDataset::integer(p.code),
                                      painel_test::MemoryDataset::string(p.name),
                                      painel_test::MemoryDataset::string(p.brand),
                                      painel_test::MemoryDataset::string(p.price),
                                      painel_test::MemoryDataset::string(p.photo)},
                                     {}});
        // The name goes into MEM_NOME, the brand into MEM_ENDERECO, the price into MEM_CIDADE and
        // the photo into MEM_FOTO, in the column order above; the promotion dataset cannot be
        // modified.
        promotion = std::make_unique<painel_test::MemoryDataset>(
            "sql_promocao",
            std::vector<db::Column>{column("MEM_CODIGO", db::ColumnKind::Integer),
                                    column("MEM_NOME", db::ColumnKind::String, 90),
                                    column("MEM_ENDERECO", db::ColumnKind::String, 90),
                                    column("MEM_CIDADE", db::ColumnKind::String, 15),
                                    column("MEM_FOTO", db::ColumnKind::String, 255)},
            std::move(promotionRows), /*modifiable=*/false);
        // The fields are added with the same names and sizes as the columns so that controls
        // looking up a field by name find one.
        promotion->addIntegerField("MEM_CODIGO");
        promotion->addStringField("MEM_NOME", 90);
        promotion->addStringField("MEM_ENDERECO", 90);
        promotion->addStringField("MEM_CIDADE", 15);
        promotion->addStringField("MEM_FOTO", 255);

        std::vector<db::Record> listRows;
        for (const auto& m : listed)
            listRows.push_back({{painel_test::MemoryDataset::integer(m.code),
                                 painel_test::MemoryDataset::string(m.name),
                                 painel_test::MemoryDataset::string(m.brand),
                                 painel_test::MemoryDataset::string(m.price)},
                                {}});
        // The list dataset can be modified: the list code edit and the grid's Ctrl+Delete write to
        // it.
        list = std::make_unique<painel_test::MemoryDataset>(
            "tbl_quadro",
            std::vector<db::Column>{column("MEM_CODIGO", db::ColumnKind::Integer),
                                    column("MEM_NOME", db::ColumnKind::String, 90),
                                    column("MEM_ENDERECO", db::ColumnKind::String, 90),
                                    column("MEM_CIDADE", db::ColumnKind::String, 15)},
            std::move(listRows), /*modifiable=*/true);
        list->addIntegerField("MEM_CODIGO");
        list->addStringField("MEM_NOME", 90);
        list->addStringField("MEM_ENDERECO", 90);
        list->addStringField("MEM_CIDADE", 15);

        // Two products with codes 1 and 2, only so that the navigator has a non-empty source.
        products = std::make_unique<painel_test::MemoryDataset>(
            "tbl_produto", std::vector<db::Column>{column("BIB_CODIGO", db::ColumnKind::Integer)},
            std::vector<db::Record>{{{painel_test::MemoryDataset::integer(1)}, {}},
                                    {{painel_test::MemoryDataset::integer(2)}, {}}});
        products->addIntegerField("BIB_CODIGO");

        // Each source holds a raw pointer to its dataset; the sources are declared after the
        // datasets, so they are destroyed first.
        promotionSource = std::make_unique<db::DataSource>("ds_promocao", promotion.get());
        listSource = std::make_unique<db::DataSource>("dsquadro", list.get());
        productSource = std::make_unique<db::DataSource>("ds_produto", products.get());
    }

    // References into the module: valid only while it lives.
    panel::PanelForm::Sources sources() const {
        return {*promotionSource, *listSource, *productSource};
    }

    // Only attaches the sources; bound controls stay empty until open() is called.
    void bind(panel::PanelForm& form) const { form.bindControls(sources()); }

    // Opening moves each dataset to its first row, which fills the bound controls at once.
    void open() {
        products->open();
        list->open();
        promotion->open();
    }

    // Public so that tests can move, edit, close and inspect the datasets directly.
    std::unique_ptr<painel_test::MemoryDataset> promotion, list, products;
    std::unique_ptr<db::DataSource> promotionSource, listSource, productSource;
};

}  // namespace panel_test
