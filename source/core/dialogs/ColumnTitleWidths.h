#pragma once

class QWidget;

// Keeps every column of the window's table and tree views at least as wide
// as its title: a column comes at the header's default width, which cuts a
// longer title (and titles change with the language). Columns are widened
// whenever their titles or the model's columns change; never narrowed, so a
// column the operator widened stays so.
void KeepColumnTitlesWhole(QWidget *window);
