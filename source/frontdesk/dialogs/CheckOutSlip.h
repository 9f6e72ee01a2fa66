#pragma once

#include "core/ReportTypes.h"

#include <QString>

class QWidget;

// Prints the check-out receipt (print preview). False with the reason in
// `error` when it could not be printed; the check-out stands either way.
bool PrintCheckOutSlip(QWidget *parent, const TLeaveRoom &slip, QString *error = nullptr);
