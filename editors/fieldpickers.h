#pragma once

#include "fieldpicker.h"

namespace orvanta {

// The field pickers of the three sections, each the one design configured by its section.

class CForma2 : public FieldPicker
{
    Q_OBJECT
public:
    explicit CForma2(QWidget *parent = nullptr) : FieldPicker(Section::MainForm, parent) {}
};

class CDgd1 : public FieldPicker
{
    Q_OBJECT
public:
    explicit CDgd1(QWidget *parent = nullptr) : FieldPicker(Section::Journal, parent) {}
};

class CDdd1 : public FieldPicker
{
    Q_OBJECT
public:
    explicit CDdd1(QWidget *parent = nullptr) : FieldPicker(Section::Additional, parent) {}
};

} // namespace orvanta
