#pragma once

#include "sectioneditor.h"

namespace orvanta {

// The editors of the three sections, each the one design configured by its section.

class CForma : public SectionEditor
{
    Q_OBJECT
public:
    explicit CForma(QWidget *parent = nullptr) : SectionEditor(Section::MainForm, parent) {}
};

class CDg1 : public SectionEditor
{
    Q_OBJECT
public:
    explicit CDg1(QWidget *parent = nullptr) : SectionEditor(Section::Journal, parent) {}
};

class CDd1 : public SectionEditor
{
    Q_OBJECT
public:
    explicit CDd1(QWidget *parent = nullptr) : SectionEditor(Section::Additional, parent) {}
};

} // namespace orvanta
