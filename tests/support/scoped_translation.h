#pragma once

// A translation of a few texts, made with the toolkit's own compiler (lrelease) and installed for as
// long as the object lives: a text that is not passed through tr() stays English under it.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <utility>
#include <vector>

namespace test_support {

class ScopedTranslation {
public:
    struct Text {
        QString context, source, translation;
    };
    explicit ScopedTranslation(const std::vector<Text>& texts)
    {
        QString ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n";
        for (const Text& t : texts)
            ts += "<context><name>" + t.context.toHtmlEscaped() + "</name><message><source>" +
                  t.source.toHtmlEscaped() + "</source><translation>" + t.translation.toHtmlEscaped() +
                  "</translation></message></context>\n";
        ts += "</TS>\n";
        QFile source(mDir.filePath("texts.ts"));
        if (!source.open(QIODevice::WriteOnly))
            return;
        source.write(ts.toUtf8());
        source.close();
        QProcess lrelease;
        lrelease.start("lrelease", {"-silent", source.fileName(), "-qm", mDir.filePath("texts.qm")});
        if (!lrelease.waitForFinished(30000) || lrelease.exitCode() != 0)
            return;
        mInstalled =
            mTranslator.load(mDir.filePath("texts.qm")) && QCoreApplication::installTranslator(&mTranslator);
    }
    ~ScopedTranslation()
    {
        if (mInstalled)
            QCoreApplication::removeTranslator(&mTranslator);
    }
    bool IsInstalled() const { return mInstalled; }

private:
    QTemporaryDir mDir;
    QTranslator mTranslator;
    bool mInstalled = false;
};

} // namespace test_support
