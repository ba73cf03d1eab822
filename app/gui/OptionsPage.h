#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace kestrova {

class Options;

// Two-way bindings of a control to an option of the core.
void BindCheck(QCheckBox* box, Options& options, const QString& name);
void BindChoice(QComboBox* box, Options& options, const QString& name);
void BindNumber(QDoubleSpinBox* box, Options& options, const QString& name);
void BindText(QLineEdit* edit, Options& options, const QString& name);
// A bar whose label shows its number.
void BindSlider(QSlider* bar, QLabel* value, Options& options, const QString& name);

} // namespace kestrova
