/*
 * Pairs the bytes of an encrypted in-progress store file with the attempt that has to be read back
 * from them. The kept-parts test writes the bytes to its store's file, opens the store under the
 * matching key and compares the attempt it reads with the one built by hand here. Neither half is
 * computed from the other, so a field changed in the attempt without new bytes makes that
 * comparison fail. The test then goes on saving from the attempt it read, so its shape matters as
 * well as its values.
 */
#pragma once

#include "class_services/taken_exam.h"

#include <QByteArray>

// An in-progress store as the earlier versions wrote it, each autosave one frame holding the whole
// attempt: two autosaves of fixtureAttempt() under "exam-1" (the first with answer 3 set to "A"),
// encrypted under the key of 32 bytes 'k'. Written by the store of commit c0891bc.
inline QByteArray inProgressWrittenWhole()
{
    // The adjacent literals join into one hex string, two digits to a byte, so the line breaks
    // carry no meaning. Both frames are stored under the same key, and the later one wins: the
    // store lists a single entry after opening. A frame ends in a checksum that depends on the
    // cipher key, so the digits can't be edited by hand to follow a change in the attempt.
    return QByteArray::fromHex(
        "b003000001066578616d2d315df88031955f58524d8d279dbcbb86dd35b4603d78e26166bfc75d3e482cc02b"
        "cfbbd98a13ebfbb727192df4a21f179925d951b3765ec798461247b71815680b75a80e75ca7547378b5802ab"
        "e24bfac18117ee1b1c19aa9d9eb27ff23776959ada1e07cf5b631119fef150f4a581a48aaa20fe8996a38595"
        "7b6f742c4a6a1c668ebbdc9da29edcdb256dc0a84664a1f6fa7cc142274d75d573d9cc056745ca20eb5fa6f8"
        "574c943a436b7621528752bbb61c7283f62c273cfb1e6984f886b2a94fb6a6d0bce925a67c130640c9760658"
        "e78c4f4357d80856d8fbd2f2d9606267e3adda473c164cd589bbc98850ccff6a4bb4b13ab0a831b3704faaad"
        "9824d2299b319876817a8d27a3a7cdd78f7b4d9d67221285389d1c1a58db404b827a310555ab6cc0cb1483cb"
        "f75c2b88c408a1c22b91c6beb8d42f5e8a1ceeadafa047eeee284f286ca2cffae74aa84e2763fbac11f0261d"
        "1474f6445dfd91570713c7ab9f0dff33d4b24c493815e693c2eb26d38f5ffb4f7db95ab78e4296f4dedd53ea"
        "b2255e82bc8ffb35184efc904517d036fd0cfb4012b6595f149522f3949c4ab169a74ba6534ce686ab718854"
        "37d3ef720d208e4782d74661c778fc4ee08e68a9d01ef6d3357a4c00433bea66862898c4cebed9e0355ac4f2"
        "dd6864ca4ebd8609205b8449ac5ac19f0e72cf29a1d6e22f08c044f25b6172667c18640aff0629e4e30bde29"
        "624aba91502e848a0c846c0bc8467b04737e9b3cdf597d88416b5142ec1b0eb59e0ba730f332d2912c87517d"
        "e9737a55863521956c3a43d2037f62fb6d491de2bbcee3c4da4695504630a758b3bca3b3f1cc35fdea53ad86"
        "49da0c9e712f9c2122ad60def498d8dc2cc10d0ff067bd8efdfd9c0a1a34de49ec0f4b9dd8cddc5713d5e004"
        "a6f26df43a8d83401b66b3c586d7edf544fa5a3867eeb7d7f4b650bec7b7a935c6c913b05731eb285efef86a"
        "484220c7541860b58f52caf714cd889c67c197d750fb2307c3b3d7edfdb94c96823a0ec6f797fdfb8cdb3e49"
        "e2d42149f72e46ac930e8d4a9bbe59dabf2ef2dde9dd280d3274834435c909a5659597d8ccd2dcef0d8e28b1"
        "d95882e2b85b67ca746e1aa814b314e911d23043772c0174dbbf944748fd880a937b6ade8d5543e9fe118e5d"
        "c5339521b02ed805442a2ce858a7a989385275313631da6ae346389ee222f81305bf8b4f067b9d626a732edf"
        "de796bda772299ed9514e19c00e038f14e243559927fb2e72ff3c93f918abb3197b4dc6ede1228af512b45d6"
        "61c5fd4b9d065a6abe766bd26e27baf94806324eb003000001066578616d2d31808c9a82b2f6b3253ac858dd"
        "eb171f339e3b014ca35aafffcdeff04a944ddddf4fa756e33feb0565a2a120fcd4c64bcf6a20c1ccc2691752"
        "7b1047334337bf769f8e29a55cc21380369673014f78bccf3b7dd872c0f822b65c7b5e918251d21d1fa8d93d"
        "3117c7c71011cd1bc34b6691ab2f2e213eb084464aebebe316d6513ae5f29b7ab00da207cc86de18e2f93940"
        "88d48e067998fa5e7ea66d4441c092950f05cb1b3088cbe7f842bc0b280969db76bf3b4b94d75ef64af9748a"
        "00dc3f5ddb680040bd842cc994ad0372be233cddf857f18f922ab0c0d783fdfe2afa0fc0ed687e2dd1799206"
        "69c82dc2fd2f54650cd22fd5eb2a819ef3a1098696792fc8f1e974040ab9bd37ee5ffebab5ca4f38cf4ee41a"
        "12796fb8872ec75f2a4c0ab0333e73ea0a7925c6673059fcb6339366a97823e8c206eae03701072ed5139945"
        "75ed1f40006d4ee834053ff426e15f68a7a704192c49a5ace95894fe3643980a476f38ed7318ece8911a55cc"
        "f50054901aaa36c688885a410263220b52d8047e8785af05114118f27a391958941acde0df09859a4202c7aa"
        "d9af35a6d6ec058bd893786b53e8ef2caf3389a1ade2a637fbe25a7b24e428d1159dd9ed9056d94f4f1c8ecf"
        "b39c6656ccfeb542e9dce0b1825e15cd8f4a2c5123e07606d9276210a125db7f215efae6ee4a7504da2bc950"
        "10833ae49119d7b9e8176ad15e6d408cce31cf9b6f8ada39b75328b5d9937dd239cd1c63f0bb5ae5583e4a9c"
        "5fbbc9174e87ead1fbde2d276e9432d7b5a241c96ca2b0a959d0f97fac48ed46dece2f4075001cb53634455e"
        "6d7981e1e6cdbe6a9d0f8cfef3f636451bb3ddbef602ba559a4a67e70593f46dd93c852fe88c17f070e76d1d"
        "0bdc572548153b5e67cd8865929b06e1f84559e49c51ec00d6bedc3dd1d6736f393d8f8a5f1e6f0988989381"
        "3bf5ff981de057473fe7afed2a9fa94625343ed22f199a3b67d25b3e10972bf448dec24b65d2918540889e11"
        "4d6cf0804b338ef13a5aa0d34b569d3d1af98bc3d810cf083a0e4fdea21382dc536db747cd05dafa328c1316"
        "70fd3de8142c9716e32937a950c9f90a313216168d0c352989c57fdd9cc050b43bd20d4db16e83e63001659d"
        "da3b776d8a37f1c801cabb7f6eed57ab0a804b722ce46940802c88fe53282af518aeba648e3b793f66984886"
        "0d7956c951007ea273f2b6c68eb846f923e4a63f0c5f697539725147bc164e857599ef3ca22d194b1eed7f2d"
        "a9ad44e393891be4da63c456527a2aa26b57e963884da934e492312c2530e4c1742e1d2ea420673b");
}

// The attempt held by the fixture file "in_progress_written_whole.hive".
inline TakenExam fixtureAttempt()
{
    TakenExam attempt;
    attempt.examName = QStringLiteral("Physics 1");
    // Has to equal the key the frames are stored under, because the test's save() takes the store
    // key from this field and its later autosaves must replace this entry, not add a second one.
    attempt.examId = QStringLiteral("exam-1");
    attempt.studentId = QStringLiteral("S-17");
    attempt.studentName = QStringLiteral("Ada Obi");
    // Fixed instants keep the comparison the same on every run. The second lies 100'000'000 ms
    // after the first, which is 27 h 46 min 40 s.
    attempt.daytaken = DateTime::fromMSecsSinceEpoch(1'780'000'000'000, false);
    attempt.objResult = DateTime::fromMSecsSinceEpoch(1'780'100'000'000, false);
    for (int i = 0; i < 3; ++i) {
        Answer answer;
        // The doubled backslash leaves a JSON escape of two characters in the text, not a raw line
        // break. For i = 1 the text is [{"insert":"Question 1\n"}].
        answer.question.question = QStringLiteral("[{\"insert\":\"Question %1\\n\"}]").arg(i);
        // Four options are filled and the fifth is absent, which is not the same as an empty text.
        answer.question.options = Options{QStringLiteral("[{\"insert\":\"a\\n\"}]"),
                                          QStringLiteral("[{\"insert\":\"b\\n\"}]"),
                                          QStringLiteral("[{\"insert\":\"c\\n\"}]"),
                                          QStringLiteral("[{\"insert\":\"d\\n\"}]"), std::nullopt};
        answer.question.correctanswer = QStringLiteral("B");
        answer.question.iscomplete = true;
        // Only the middle question has a picture, 48 equal bytes, so the attempt covers questions
        // with and without one.
        if (i == 1) {
            answer.question.image = QByteArray(48, char(0x5a));
        }
        attempt.answers.append(answer);
    }
    // Needs the loop above to have filled the list. "C" differs from the correct answer "B", so
    // the two fields can't be swapped unnoticed; the other two questions stay unanswered.
    attempt.answers[0].useranswer = QStringLiteral("C");
    attempt.answers[0].isanswered = true;
    AnsweredEssayService essay;
    essay.name = QStringLiteral("Physics 1 Essay");
    essay.duration = 45;
    // Reuses the attempt's own time, so it must come after that is set.
    essay.daytaken = attempt.daytaken;
    essay.score = 0;
    AnsweredEssayquestion question;
    question.essayquestion.question = QStringLiteral("[{\"insert\":\"Explain\\n\"}]");
    question.essayquestion.score = 10;
    question.essayquestion.iscomplete = true;
    question.answer = QStringLiteral("[{\"insert\":\"Because\\n\"}]");
    question.isanswered = true;
    essay.answers.append(question);
    // Assigned once its question is in place. The test later edits the first essay answer and the
    // second exam answer, so both must exist.
    attempt.essayAnswers = essay;
    return attempt;
}
