// The features whose libraries are loaded on first use, built here against library names that
// do not exist (as on a computer where the library is missing): each fails through its own
// error path with a text that names the library, and changes nothing already saved.

#include "constants/secure_cipher.h"
#include "db_services/store_key.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"
#include "lists/results_export.h"
#include "utils/gif_check.h"
#include "utils/jpeg_check.h"
#include "utils/raster_image.h"

#include "credentials/credential_store_fake.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class MissingCrypto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetStoreKeyForTests();
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("secure"));
        ASSERT_TRUE(QDir().mkpath(m_dir));
    }
    void TearDown() override { resetStoreKeyForTests(); }

    StoreKeyOutcome run()
    {
        return QCoro::waitFor(initializeEncryptedStoreKey(m_dir, m_credentials));
    }

    QTemporaryDir m_tmp;
    QString m_dir;
    std::shared_ptr<FakeCredentialStore> m_credentials = std::make_shared<FakeCredentialStore>();
};

TEST_F(MissingCrypto, TheStoreKeyIsKeptAndTheEncryptedStoresStayAsTheyWere)
{
    const QByteArray key(32, '\x42');
    ASSERT_TRUE(QCoro::waitFor(m_credentials->write(QString::fromUtf16(storeKeyService),
                                                    QString::fromUtf16(storeKeyAccount), key))
                    .isEmpty());
    const QString store = QDir(m_dir).filePath(QStringLiteral("downloadedexams_u1.hive"));
    writeFile(store, "frames written under the key");

    const StoreKeyOutcome outcome = run();
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error.contains(QStringLiteral(MISSING_CRYPTO)))
        << outcome.error.toStdString();
    EXPECT_FALSE(hasSecureCipher());
    EXPECT_TRUE(outcome.setAsideFiles.isEmpty());
    EXPECT_EQ(readFile(store), QByteArrayLiteral("frames written under the key"));
    const auto kept = QCoro::waitFor(m_credentials->read(QString::fromUtf16(storeKeyService),
                                                         QString::fromUtf16(storeKeyAccount)));
    EXPECT_EQ(kept.data, key);
}

TEST_F(MissingCrypto, AFirstRunMakesNoKey)
{
    const StoreKeyOutcome outcome = run();
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error.contains(QStringLiteral(MISSING_CRYPTO)))
        << outcome.error.toStdString();
    EXPECT_FALSE(outcome.createdKey);
    EXPECT_EQ(m_credentials->size(), 0);
    EXPECT_FALSE(hasSecureCipher());
}

TEST(MissingZip, BothWordImportersGiveTheirReadErrorWithTheReason)
{
    // Not a .docx at all: without the library nothing is read, so the reason is the library.
    const QByteArray bytes = QByteArrayLiteral("PK\x03\x04 some bytes");
    const auto exam = WordExamImporter().parseDocx(bytes);
    const auto essay = WordEssayImporter().parseDocx(bytes);
    ASSERT_FALSE(exam.ok());
    ASSERT_FALSE(essay.ok());
    for (const docx::ReadError &error : {exam.error(), essay.error()}) {
        EXPECT_TRUE(error.message.startsWith(
            QStringLiteral("This file could not be read as a Word document (.docx)")));
        EXPECT_TRUE(error.message.contains(QStringLiteral(MISSING_ZIP)))
            << error.message.toStdString();
    }
}

TEST(MissingXlsxWriter, TheExportFailsAndLeavesTheFileThereAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scores.xlsx"));
    writeFile(path, "an earlier export");

    const QString error = ResultsExport::writeExcel(
        path, {ResultsExport::excelHeaders(), {QStringLiteral("s1"), QStringLiteral("Ann")}});
    EXPECT_TRUE(error.contains(QStringLiteral(MISSING_XLSXWRITER))) << error.toStdString();
    EXPECT_EQ(readFile(path), QByteArrayLiteral("an earlier export"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("scores.xlsx")});
}

// Without libjpeg a JPEG is not read through at Insert Image: the check says why, and Qt's reader
// alone decides, so a whole photograph still goes in and a text named .jpg is still refused.
TEST(MissingJpeg, TheCheckSaysWhyAndQtsReaderDecides)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));

    const JpegCheck check = checkJpegStream(jpeg);
    EXPECT_EQ(check.stream, JpegStream::Unchecked);
    EXPECT_TRUE(check.detail.contains(QStringLiteral(MISSING_JPEG))) << check.detail.toStdString();
    EXPECT_FALSE(wholePictureProblem(jpeg).has_value());
    const QByteArray notes = QByteArray("\xFF\xD8\xFF") + "bring the lab coat";
    const std::optional<PictureProblem> problem = wholePictureProblem(notes);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, PictureProblem::Kind::NotAPicture);
}

// Without giflib a GIF is not read through at Insert Image: the check says why, and Qt's reader
// alone decides, so a whole GIF still goes in.
TEST(MissingGif, TheCheckSaysWhyAndQtsReaderDecides)
{
    // One white pixel, the smallest whole GIF.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00"
                         "\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);
    const GifCheck check = checkGifStream(gif);
    EXPECT_EQ(check.stream, GifStream::Unchecked);
    EXPECT_TRUE(check.detail.contains(QStringLiteral(MISSING_GIF))) << check.detail.toStdString();
    EXPECT_FALSE(wholePictureProblem(gif).has_value());
}

} // namespace
