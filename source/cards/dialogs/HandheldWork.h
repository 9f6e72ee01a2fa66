#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs a long transfer with a handheld device in a worker thread while a
// modal progress dialog shows its steps; returns when the work is done.
// `work` gets a step function it may call from the worker with the number
// of steps done (of `maximum`).
void RunHandheldWork(QWidget *parent, const QString &label, int maximum,
                     const std::function<void(const std::function<void(int done)> &step)> &work);
