// Edit > Find Object (Ctrl+F): a filter box over the names of the level's objects (each
// shown with its class and model). Typing keeps the names that contain the text, ignoring
// case; Enter, "Select" or a double-click selects the chosen objects (several at once with
// Ctrl or Shift; the first shown when none is chosen) and jumps to the first of them as the
// object window's jump does.
#pragma once

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <string>
#include <vector>

struct Instance;

void FindObjectCommand();

// The objects the dialog lists: every object of the scene's object list, in list order.
std::vector<Instance*> FindableObjects();
// "Name  (Class, model)" as a row shows it.
std::string FindRowText(const Instance& instance);

// The dialog's rows and the filter over them (the benchmark builds the same).
struct FindRows {
    QStandardItemModel model;
    QSortFilterProxyModel filter;
};
// One row per object, in order; the filter shows them all.
void FillFindRows(FindRows& rows, const std::vector<Instance*>& objects);
// Keeps the rows whose name contains `text`, ignoring case.
void FilterFindRows(FindRows& rows, const QString& text);
// The object of a row of the filter (its place in the objects the rows were filled from).
size_t FindRowObject(const QModelIndex& row);
