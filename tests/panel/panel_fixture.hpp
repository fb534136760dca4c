#pragma once
// A panel form bound to a data module made of datasets in memory, named as
// the real module names them, so the form binds them by name the same way.

#include "db/data_source.hpp"
#include "support/memory_dataset.hpp"
#include "panel/U_Painel.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace panel_test {

using painel_test::column;

struct Promotion {
    int code;
    std::string name, brand, price, photo;
};

struct Member {
    int code;
    std::string name, brand, price;
};

inline std::vector<Member> members(int count) {
    std::vector<Member> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i * 10, "Produto " + std::to_string(i), "Marca " + std::to_string(i),
                        std::to_string(i) + ",99"});
    return rows;
}

// The four datasets and their sources, with the fields the form's controls name.
class MemoryModule {
public:
    MemoryModule(const std::vector<Promotion>& promotions, const std::vector<Member>& list) {
        std::vector<db::Record> promotionRows;
        for (const auto& p : promotions)
            promotionRows.push_back({{painel_test::MemoryDataset::integer(p.code), painel_test::MemoryDataset::string(p.name),
                                      painel_test::MemoryDataset::string(p.brand), painel_test::MemoryDataset::string(p.price),
                                      painel_test::MemoryDataset::string(p.photo)},
                                     {}});
        sql_promocao = std::make_unique<painel_test::MemoryDataset>(
            "sql_promocao",
            std::vector<db::Column>{column("MEM_CODIGO", db::ColumnKind::Integer),
                                    column("MEM_NOME", db::ColumnKind::String, 90),
                                    column("MEM_ENDERECO", db::ColumnKind::String, 90),
                                    column("MEM_CIDADE", db::ColumnKind::String, 15),
                                    column("MEM_FOTO", db::ColumnKind::String, 255)},
            std::move(promotionRows), /*modifiable=*/false);
        sql_promocao->addIntegerField("MEM_CODIGO");
        sql_promocao->addStringField("MEM_NOME", 90);
        sql_promocao->addStringField("MEM_ENDERECO", 90);
        sql_promocao->addStringField("MEM_CIDADE", 15);
        sql_promocao->addStringField("MEM_FOTO", 255);

        std::vector<db::Record> listRows;
        for (const auto& m : list)
            listRows.push_back({{painel_test::MemoryDataset::integer(m.code), painel_test::MemoryDataset::string(m.name),
                                 painel_test::MemoryDataset::string(m.brand), painel_test::MemoryDataset::string(m.price)},
                                {}});
        tbl_quadro = std::make_unique<painel_test::MemoryDataset>(
            "tbl_quadro",
            std::vector<db::Column>{column("MEM_CODIGO", db::ColumnKind::Integer),
                                    column("MEM_NOME", db::ColumnKind::String, 90),
                                    column("MEM_ENDERECO", db::ColumnKind::String, 90),
                                    column("MEM_CIDADE", db::ColumnKind::String, 15)},
            std::move(listRows), /*modifiable=*/true);
        tbl_quadro->addIntegerField("MEM_CODIGO");
        tbl_quadro->addStringField("MEM_NOME", 90);
        tbl_quadro->addStringField("MEM_ENDERECO", 90);
        tbl_quadro->addStringField("MEM_CIDADE", 15);

        tbl_produto = std::make_unique<painel_test::MemoryDataset>(
            "tbl_produto", std::vector<db::Column>{column("BIB_CODIGO", db::ColumnKind::Integer)},
            std::vector<db::Record>{{{painel_test::MemoryDataset::integer(1)}, {}},
                                    {{painel_test::MemoryDataset::integer(2)}, {}}});
        tbl_produto->addIntegerField("BIB_CODIGO");

        ds_promocao = std::make_unique<db::DataSource>("ds_promocao", sql_promocao.get());
        dsquadro = std::make_unique<db::DataSource>("dsquadro", tbl_quadro.get());
        ds_produto = std::make_unique<db::DataSource>("ds_produto", tbl_produto.get());
    }

    db::DataSource* find(std::string_view name) const {
        for (db::DataSource* s : {ds_promocao.get(), dsquadro.get(), ds_produto.get()}) {
            const std::string& n = s->name();
            if (std::equal(n.begin(), n.end(), name.begin(), name.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                return s;
        }
        return nullptr;
    }

    void bind(TfrmPainel& form) const {
        form.resolvePendingReferences("DM_dados", [this](std::string_view n) { return find(n); });
    }

    void open() {
        tbl_produto->open();
        tbl_quadro->open();
        sql_promocao->open();
    }

    std::unique_ptr<painel_test::MemoryDataset> sql_promocao, tbl_quadro, tbl_produto;
    std::unique_ptr<db::DataSource> ds_promocao, dsquadro, ds_produto;
};

}  // namespace panel_test
