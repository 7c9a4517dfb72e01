/*
 * Runs the modal object search and turns the rows picked in it into the scene's selection.
 * FindObjectCommand copies the object list once, and FillFindRows stores each object's index in
 * that copy on its row. Filtering only hides rows, so after the dialog closes FindRowObject still
 * leads from a visible row to the right object. Rows and copy must therefore come from the same
 * list in the same order.
 */
#include "shell/find_dialog.h"

#include <QDialog>
#include <algorithm>

#include "levelfiles/model.h"
#include "scene/instance.h"
#include "scene/object_window_logic.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_tree.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/shell_state.h"
#include "ui_find_dialog.h"

namespace {

// Each row keeps its name apart for the filter, and its place in the list of objects.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;

// Looks only at the direct members, skipping null ones, and takes the first called "Class". No
// value tree or no such member gives an empty string.
std::string ClassOf(const Instance& instance) {
    if (!instance.values)
        return {};
    for (const auto& member : instance.values->members) {
        if (member && member->name == "Class")
            return member->stringValue;
    }
    return {};
}

// The first object replaces the old selection and is the jump's target; the others are added to
// it. An empty list leaves the selection and the view as they were.
void Choose(const std::vector<Instance*>& chosen) {
    if (chosen.empty())
        return;
    SelectOnly(chosen.front());
    for (size_t i = 1; i < chosen.size(); ++i)
        AddToSelection(chosen[i]);
    JumpTo(*chosen.front());
}

}  // namespace

std::vector<Instance*> FindableObjects() {
    return ObjectList;
}

// An object "Door1" without class or model reads "Door1  (-, )": only the class gets a dash.
std::string FindRowText(const Instance& instance) {
    const std::string cls = ClassOf(instance);
    const std::string model = instance.model ? instance.model->name : std::string();
    return instance.name + "  (" + (cls.empty() ? "-" : cls) + ", " + model + ")";
}

void FillFindRows(FindRows& rows, const std::vector<Instance*>& objects) {
    rows.model.clear();
    rows.model.setRowCount(static_cast<int>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* item = new QStandardItem(QString::fromStdString(FindRowText(*objects[i])));
        item->setData(QString::fromStdString(objects[i]->name), kNameRole);
        item->setData(static_cast<qulonglong>(i), kObjectRole);
        item->setEditable(false);
        // The model owns the item from here on, and clear() deletes it on the next fill.
        rows.model.setItem(static_cast<int>(i), item);
    }
    rows.filter.setSourceModel(&rows.model);
    // Matching uses the bare name, so typing a class or model shown in the row finds nothing by
    // it.
    rows.filter.setFilterRole(kNameRole);
    rows.filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void FilterFindRows(FindRows& rows, const QString& text) {
    // The text is taken literally: "." or "*" matches just that character, and an empty text shows
    // every row again.
    rows.filter.setFilterFixedString(text);
}

size_t FindRowObject(const QModelIndex& row) {
    // The proxy passes data() on to the source item, so a filter row needs no mapping first.
    return row.data(kObjectRole).toULongLong();
}

void FindObjectCommand() {
    if (GetShellState().LevelState != Running)
        return;
    const std::vector<Instance*> objects = FindableObjects();

    QDialog dialog(GetShellState().window);
    Ui::FindDialog ui;
    ui.setupUi(&dialog);
    FindRows rows;
    FillFindRows(rows, objects);
    ui.objectList->setModel(&rows.filter);

    auto showCount = [&] {
        ui.countLabel->setText(
            QString("%1 of %2").arg(rows.filter.rowCount()).arg(rows.model.rowCount()));
    };
    QObject::connect(ui.filterEdit, &QLineEdit::textChanged, &dialog, [&](const QString& text) {
        FilterFindRows(rows, text);
        showCount();
    });
    QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(ui.cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ui.objectList, &QListView::doubleClicked, &dialog, &QDialog::accept);
    showCount();
    ui.filterEdit->setFocus();

    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    QModelIndexList chosenRows = ui.objectList->selectionModel()->selectedRows();
    // The selection model promises no order; sorting by visible row makes the topmost chosen
    // object the one jumped to.
    std::sort(chosenRows.begin(), chosenRows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Enter without a picked row takes the first match. If the filter shows none, the list stays
    // empty and Choose does nothing.
    if (chosenRows.isEmpty() && rows.filter.rowCount() > 0)
        chosenRows.push_back(rows.filter.index(0, 0));
    std::vector<Instance*> chosen;
    for (const QModelIndex& row : chosenRows) {
        const size_t i = FindRowObject(row);
        if (i < objects.size())
            chosen.push_back(objects[i]);
    }
    Choose(chosen);
}
