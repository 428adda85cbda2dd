#pragma once

#include "class_services/assignment_records.h"

#include <QWidget>

class AppBar;
class EmptyStatePage;
class ObjectiveWalkView;
struct OptionLook;
struct WalkSetup;

// The option rows and the grid of the two assignment pages below: rows with a circle of 30 and
// a rounded border of 5, the option texts 10 % of the window high; the grid "NAVIGATION", where
// a question shows its number and a section a round "SE".
WalkSetup objectiveAssignmentPageSetup();

// How the preview draws option letter of question: the correct letter's row green with a
// white letter, every other row grey with a black letter on white.
OptionLook previewOptionLook(const ObjAssignmentQuestion &question, const QString &letter);

// "PREVIEW ASSIGNMENT": a teacher's read-only walk through an objective assignment or practice,
// one entry at a time, with the correct option of every question marked. Without objective
// questions it shows "Nothing here".
class PreviewObjAssignment final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewObjAssignment)

public:
    explicit PreviewObjAssignment(Assignment assignment, QWidget *parent = nullptr);
    ~PreviewObjAssignment() override;

    const Assignment &assignment() const { return m_assignment; }
    AppBar *appBar() const { return m_bar; }
    ObjectiveWalkView *view() const { return m_view; }
    EmptyStatePage *emptyPage() const { return m_empty; }

private:
    Assignment m_assignment;
    AppBar *m_bar = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    EmptyStatePage *m_empty = nullptr;
};
