// SPDX-License-Identifier: MIT
#include "alarm/SoundFileLoader.h"

#include "TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Reading the sound file apart from the window's thread.
class TestSoundFileLoader : public QObject {
    Q_OBJECT

private slots:
    void loaderReadsApartAndCancels() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bell.wav"));
        // At 3145733 bytes, five past a whole number of mebibytes, a read in blocks of 4 KiB, say,
        // ends on a short one.
        const QByteArray bytes(3 * 1024 * 1024 + 5, 'x');
        makeFile(path, bytes);
        SoundFileLoader loader;
        QSignalSpy loaded(&loader, &SoundFileLoader::loaded);
        QSignalSpy failed(&loader, &SoundFileLoader::failed);
        loader.load(path);
        // No event loop has run since load(), so even a quick read must still count as loading.
        QVERIFY(loader.isLoading());
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].toByteArray(), bytes);
        QVERIFY(!loader.isLoading());

        // A cancelled load says nothing, even when its reading had already ended.
        loader.load(path);
        loader.cancel();
        QVERIFY(!loader.isLoading());
        // The wait runs the event loop, so a result still queued would arrive here and raise the
        // count past the first load's one.
        QTest::qWait(50);
        QCOMPARE(loaded.size(), 1);

        // The same loader must still report after a cancel.
        loader.load(dir.filePath(QStringLiteral("gone.wav")));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), dir.filePath(QStringLiteral("gone.wav")));
    }
};

QTEST_GUILESS_MAIN(TestSoundFileLoader)
#include "tst_soundfileloader.moc"
