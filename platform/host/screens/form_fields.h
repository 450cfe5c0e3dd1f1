#pragma once

// Lays a screen's fields out the way every form of the system looks: captions right-aligned in
// one column, each caption the buddy of its control (so its "&" accelerator reaches the control),
// controls of their natural width unless told to stretch, and rows that may hold more than one
// caption-and-control pair.

#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

namespace host {

class FormFields {
public:
    // Builds the grid layout on container.
    explicit FormFields(QWidget* container);

    // Adds caption and control on the current row, after what the row already holds; span is the
    // number of grid columns the control takes. Answers the caption label (named "lbl" + suffix
    // of the control's name when it has a three-letter prefix).
    QLabel* add(const QString& caption, QWidget* control, int span = 1);
    // Starts the next row.
    void nextRow();
    // Ends the form: what is left below and on the right stays empty.
    void finish();

    QGridLayout* layout() const { return grid_; }

private:
    QGridLayout* grid_;
    int row_ = 0;
    int column_ = 0;
    int widest_ = 0;
};

} // namespace host
