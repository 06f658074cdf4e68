#pragma once
// What the tables of the music screens share: a table filling the screen with the screen as
// its data source and delegate, the plain look (no background, no separators), and rows
// alternating between the two cell styles.
#include <memory>

#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/ViewController.h"

namespace musictables {

template <class Screen>
std::shared_ptr<ui::TableView> addTable(Screen& screen, ui::TableViewStyle style) {
    auto table = std::make_shared<ui::TableView>(screen.view()->bounds(), style);
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    std::shared_ptr<ui::ViewController> self = screen.shared_from_this();
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, &screen));
    table->setTableDelegate(std::shared_ptr<ui::TableViewDelegate>(self, &screen));
    screen.view()->addSubview(table);
    return table;
}

void plainLook(ui::TableView& table);
void styleRow(ui::TableViewCell& cell, int row);

}  // namespace musictables
