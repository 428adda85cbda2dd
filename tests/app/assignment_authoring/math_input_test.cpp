// The math input of both assignment question editors, one table of cases run on each: live
// formatting of the field that triggered it, one formatting timer per screen, dialogs that
// insert into the field active when they opened, one dialog at a time, typing modes that stay
// on across fields and questions without marking loaded text, and no formatting after leaving.

#include "assignment_editor_fixture.h"

#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "providers/fraction_dialog.h"
#include "providers/math_input_kit.h"
#include "providers/matrix_dialog.h"
#include "providers/rich_text_field.h"

#include "richtext/controller.h"
#include "richtext/editor.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kCtrl = Qt::ControlModifier;

// One field of an editor: its document and the widget that takes the keys.
struct Field
{
    // Both pointers are borrowed from the open editor and must not be used once its widget is
    // gone.
    richtext::Controller *controller = nullptr;
    richtext::Editor *editor = nullptr;
};

// What a case needs of an editor.
struct Screen
{
    // Becomes null when the editor is destroyed, which is what the cases and the table loop wait
    // for after leaving.
    QPointer<QWidget> widget;
    MathInputKit *kit = nullptr;
    // The question field first.
    QList<Field> fields;
    // Holds a plain pointer to the editor, so it may be called only while the widget exists.
    std::function<void()> next;
};

// One editor on a stored assignment of two written questions.
struct EditorKind
{
    const char *name;
    // A function and not a value, so each run starts from a freshly built assignment.
    std::function<Assignment()> assignment;
    // The timers are handed in so that the 50 ms and 300 ms delays pass when a test advances them,
    // not in real time.
    std::function<Screen(const Assignment &, SteppedTimers &)> make;
    // The stored text of the last field of the first question.
    std::function<QString(const Assignment &)> storedLastField;
    // The first question's text as stored and the second's as shown when loaded.
    QString secondQuestion;
};

// All four options carry text, so every field of the objective editor has loaded content that a
// stray change would alter.
ObjAssignmentQuestion objectiveItem(const QString &text)
{
    ObjAssignmentQuestion item;
    item.instruction = QString();
    item.question = storedLine(text);
    item.options = Options{storedLine(u"a"_s), storedLine(u"b"_s), storedLine(u"c"_s),
                           storedLine(u"d"_s), std::nullopt};
    item.correctAnswer = u"A"_s;
    return item;
}

// The name doubles as the key under which the case about leaving reads the assignment back from
// the store.
Assignment base(const QString &type)
{
    Assignment assignment;
    assignment.name = u"Maths"_s;
    assignment.type = type;
    assignment.dueDate = DateTime::fromLocal(2031, 5, 6, 10, 0);
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    return assignment;
}

const QList<EditorKind> &editorKinds()
{
    // Built once, on the first call, and shared from then on. The entries hold functions and
    // constants, so a run cannot leave changes behind in them.
    static const QList<EditorKind> kinds = {
        {"objective",
         [] {
             Assignment assignment = base(u"objective"_s);
             assignment.objectiveQuestions =
                 QList{objectiveItem(u"first"_s), objectiveItem(u"second"_s)};
             return assignment;
         },
         [](const Assignment &assignment, SteppedTimers &timers) {
             auto *editor = new CreateObjAssignmentQuestions(assignment, timers.factory());
             Screen screen{editor, editor->kit(), {}, [editor] {
                               editor->next();
                           }};
             // The order matters: first() must be the question field, and last() must be option D
             // because storedLastField reads that option from the store.
             for (const QString &name :
                  {u"questionField"_s, u"optionA"_s, u"optionB"_s, u"optionC"_s, u"optionD"_s}) {
                 // The result is used without a check, so these names have to match the object
                 // names inside the editor.
                 auto *field = editor->findChild<CustomQuillField *>(name);
                 screen.fields.append({field->editor()->controller(), field->editor()});
             }
             return screen;
         },
         [](const Assignment &stored) {
             return stored.objectiveQuestions->first().options.d.value_or(QString());
         },
         u"second\n"_s},
        {"essay",
         [] {
             Assignment assignment = base(u"essay"_s);
             AssignmentQuestion first;
             first.question = storedLine(u"first"_s);
             first.marksAvailable = 2;
             // A copy of the first question with its marks; the text alone is replaced, which lets
             // a test tell the two apart.
             AssignmentQuestion second = first;
             second.question = storedLine(u"second"_s);
             assignment.essayQuestions = QList{first, second};
             return assignment;
         },
         [](const Assignment &assignment, SteppedTimers &timers) {
             auto *editor = new CreateAssignmentQuestions(assignment, timers.factory());
             // The essay editor has a single field, so first() and last() are the same one. Cases
             // that compare two fields have to allow for that.
             return Screen{editor,
                           editor->kit(),
                           {{editor->controller(), editor->findChild<richtext::Editor *>()}},
                           [editor] {
                               editor->next();
                           }};
         },
         [](const Assignment &stored) { return stored.essayQuestions->first().question; },
         u"second\n"_s},
    };
    return kinds;
}

class MathInputTest : public AssignmentEditorTest
{
public:
    Screen open(const EditorKind &kind)
    {
        const Assignment assignment = kind.assignment();
        // Stored before the editor opens, so that what the editor writes on leaving can be
        // compared with an existing entry.
        put(assignment);
        Screen screen = kind.make(assignment, m_timers);
        m_navigator.push(screen.widget);
        settle();
        // Each editor shows its navigation dialog once it has been drawn.
        m_timers.advance(50ms);
        settle();
        // Left open, this dialog would stay the navigator's current widget, where the cases expect
        // to find the fraction or matrix dialog.
        EXPECT_TRUE(clickInDialog(u"CLOSE"_s));
        return screen;
    }
    void typeInto(const Field &field, const QString &text)
    {
        field.editor->setFocus();
        settle();
        // A document ends with a line break that counts towards its length, so the last place to
        // type is one before the end: for "x\n" the length is 2 and the caret goes to 1.
        field.controller->setCaret(field.controller->length() - 1);
        // Real key events and not a document change, because the live formatting and the typing
        // modes react to typing.
        QTest::keyClicks(field.editor, text);
    }

    // Public like the methods above, since the cases reach them through a MathInputTest reference,
    // and protected access through a base reference is not allowed from the test's own derived
    // class.
    SteppedTimers m_timers;
};

// The attribute that marks superscript text in a document; characters typed while the mode is on
// must carry it.
const QJsonObject kSup{{u"sup"_s, u"sup"_s}};

TEST_F(MathInputTest, EveryCaseOnBothEditors)
{
    struct Case
    {
        const char *name;
        // Gets the fixture and a newly opened screen. An ASSERT inside a case ends that case
        // alone, and the loop then goes on to clean up.
        std::function<void(MathInputTest &, Screen &, const EditorKind &)> run;
    };
    const QList<Case> cases = {
        {"live format in the triggering field only",
         [](MathInputTest &t, Screen &s, const EditorKind &) {
             // Snapshots of all fields, taken before typing, to prove afterwards that the others
             // were not touched.
             QStringList before;
             for (const Field &field : s.fields) {
                 before << field.controller->toJson();
             }
             const Field &last = s.fields.last();
             // Replaces the loaded text by an empty line, so the expected result consists of the
             // typed characters alone.
             last.controller->setDocument(richtext::Delta().insert(u"\n"_s));
             t.typeInto(last, u"x^2 "_s);
             // One millisecond short of the delay the text is still raw. At 300 ms "x^2 " turns
             // into x, a superscript 2 and the space, and the ^ disappears.
             t.m_timers.advance(299ms);
             EXPECT_EQ(last.controller->plainText(), u"x^2 \n"_s);
             t.m_timers.advance(1ms);
             EXPECT_EQ(last.controller->document(), Doc().text("x").sup("2").text(" ").end());
             // Stops before the last field, the one typed into. With the single field of the essay
             // editor the loop does not run at all.
             for (int i = 0; i + 1 < s.fields.size(); ++i) {
                 EXPECT_EQ(s.fields.at(i).controller->toJson(), before.at(i)) << i;
             }
         }},
        {"one formatting timer per screen",
         [](MathInputTest &t, Screen &s, const EditorKind &) {
             const Field &first = s.fields.first();
             first.controller->setDocument(richtext::Delta().insert(u"\n"_s));
             t.typeInto(first, u"x^2"_s);
             t.m_timers.advance(100ms);
             // Typing in the second field restarts the shared delay. After the next step 350 ms
             // have passed since the first typing but 250 ms since this one, so nothing is
             // formatted yet.
             t.typeInto(s.fields.last(), u"y"_s);
             // A timer of the first field's own would have run 300 ms after its typing.
             t.m_timers.advance(250ms);
             EXPECT_TRUE(first.controller->plainText().contains(u'^'));
             t.m_timers.settle();
             // Only the field typed in last is formatted.
             const bool sameField = s.fields.size() == 1;
             // With one field, both typings went into the same text and its ^ is gone. With
             // several, the first field keeps its raw "x^2", because the restarted timer belongs
             // to the field typed in last.
             EXPECT_EQ(first.controller->plainText().contains(u'^'), !sameField);
         }},
        {"a dialog inserts into the field active when it opened",
         [](MathInputTest &t, Screen &s, const EditorKind &) {
             // The question as it was before, since a dialog that inserted into the first field
             // instead of the active one would change it.
             const QString question = s.fields.first().controller->toJson();
             const Field &last = s.fields.last();
             last.editor->setFocus();
             settle();
             // The caret is put at the very start so that the insertion has a known place: the
             // fraction lands at index 0 and the caret moves to 1.
             last.controller->setCaret(0);
             QTest::keyClick(last.editor, Qt::Key_Slash, kCtrl);
             settle();
             auto *fraction = qobject_cast<FractionDialog *>(t.m_navigator.currentWidget());
             ASSERT_NE(fraction, nullptr);
             fraction->numerator()->setText(u"1"_s);
             fraction->denominator()->setText(u"2"_s);
             ASSERT_TRUE(t.clickInDialog(u"insert"_s));
             // U+FFFC is the object replacement character, which stands for an embedded item in
             // plain text and takes up one position.
             EXPECT_EQ(last.controller->plainText().at(0), QChar(0xFFFC));
             EXPECT_EQ(last.controller->selection(), richtext::Selection::collapsed(1))
                 << "the caret after it";
             if (s.fields.size() > 1) {
                 EXPECT_EQ(s.fields.first().controller->toJson(), question);
             }
         }},
        {"Ctrl+M is ignored while a dialog is open",
         [](MathInputTest &t, Screen &s, const EditorKind &) {
             const Field &first = s.fields.first();
             first.editor->setFocus();
             settle();
             QTest::keyClick(first.editor, Qt::Key_Slash, kCtrl);
             settle();
             ASSERT_NE(qobject_cast<FractionDialog *>(t.m_navigator.currentWidget()), nullptr);
             const int depth = t.m_navigator.depth();
             // The key is sent straight to the editor beneath the dialog, and the next line calls
             // the kit directly, so both ways of opening a second dialog must be refused.
             QTest::keyClick(first.editor, Qt::Key_M, kCtrl);
             s.kit->openMatrixDialog();
             settle();
             EXPECT_EQ(t.m_navigator.depth(), depth);
             EXPECT_NE(qobject_cast<FractionDialog *>(t.m_navigator.currentWidget()), nullptr);
             ASSERT_TRUE(t.clickInDialog(u"cancel"_s));
             // Cancelling has to clear this state, or the Ctrl+M that follows would still be
             // ignored.
             EXPECT_FALSE(s.kit->dialogOpen());
             first.editor->setFocus();
             settle();
             QTest::keyClick(first.editor, Qt::Key_M, kCtrl);
             settle();
             EXPECT_NE(qobject_cast<MatrixDialog *>(t.m_navigator.currentWidget()), nullptr);
             ASSERT_TRUE(t.clickInDialog(u"cancel"_s));
         }},
        {"a mode stays on across fields and questions; loaded text is never marked",
         [](MathInputTest &t, Screen &s, const EditorKind &kind) {
             const Field &first = s.fields.first();
             first.editor->setFocus();
             settle();
             // Ctrl+. switches superscript on from the first field, while the typing happens in
             // the last one: the mode belongs to the screen and not to a field.
             QTest::keyClick(first.editor, Qt::Key_Period, kCtrl);
             ASSERT_TRUE(s.kit->superscriptMode());
             const Field &last = s.fields.last();
             last.controller->setDocument(richtext::Delta().insert(u"\n"_s));
             t.typeInto(last, u"2"_s);
             EXPECT_EQ(last.controller->document(),
                       richtext::Delta().insert(u"2"_s, kSup).insert(u"\n"_s));
             s.next();
             settle();
             EXPECT_TRUE(s.kit->superscriptMode());
             // The mode is on while the second question is loaded, yet its text must arrive
             // without the attribute; only typed characters are marked.
             EXPECT_EQ(first.controller->document(), richtext::Delta().insert(kind.secondQuestion));
             t.typeInto(first, u"3"_s);
             // chopped(1) takes off the closing line break, so the expected document is "second",
             // a superscript 3, and then the line break again.
             EXPECT_EQ(first.controller->document(), richtext::Delta()
                                                         .insert(kind.secondQuestion.chopped(1))
                                                         .insert(u"3"_s, kSup)
                                                         .insert(u"\n"_s));
         }},
        {"leaving within 300 ms formats nothing",
         [](MathInputTest &t, Screen &s, const EditorKind &kind) {
             const Field &last = s.fields.last();
             last.controller->setDocument(richtext::Delta().insert(u"\n"_s));
             t.typeInto(last, u"x^2 "_s);
             // Less than the 300 ms delay, so the formatting is still pending when the editor is
             // left.
             t.m_timers.advance(100ms);
             t.m_navigator.maybePop();
             ASSERT_TRUE(processUntil([&s] { return s.widget.isNull(); }));
             // Moves past the moment at which the pending formatting would have run, now that the
             // widget no longer exists.
             t.m_timers.advance(300ms);
             const std::optional<Assignment> stored = t.stored(u"Maths"_s);
             ASSERT_TRUE(stored.has_value());
             // Formatted text would no longer hold the characters "x^2 " in one piece, so finding
             // them shows that the text was stored as typed.
             EXPECT_TRUE(kind.storedLastField(*stored).contains(u"x^2 "_s))
                 << kind.storedLastField(*stored).toStdString();
         }},
    };
    for (const EditorKind &kind : editorKinds()) {
        for (const Case &each : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + each.name);
            Screen screen = open(kind);
            each.run(*this, screen, kind);
            m_navigator.popUntil(u"/"_s);
            settle();
            // Waits for the old editor to be destroyed, so that nothing of it is left when the
            // next case opens its own. In the case about leaving, it is already gone.
            ASSERT_TRUE(processUntil([&screen] { return screen.widget.isNull(); }));
        }
    }
}

} // namespace
