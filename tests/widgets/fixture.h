/*
 * Gives each widget test a temporary program folder and records what the platform layer reports.
 * SetUp points the application path at the folder and installs hooks that store the end status and
 * message text in optionals, so an event that did not happen stays distinct from any value.
 * Derived fixtures open a form and find its window by object name.
 */
#pragma once
// A program folder of its own per test, and the end and the message box observed instead of acted on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/testing.h"

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        platform::testing::SetAppPath(folder.path().toStdString());
        platform::testing::OnEnd([this](int status) { endStatus = status; });
        platform::testing::OnMessage([this](const std::string& text) { message = text; });
        platform::testing::Revive();
    }

    QString ModeFile() const { return folder.filePath("SnowMode.dat"); }

    void WriteModeFile(const QByteArray& bytes) const {
        QFile file(ModeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray ReadModeFileBytes() const {
        QFile file(ModeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    static QWidget* Window(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name) return w;
        return nullptr;
    }

    QTemporaryDir folder;
    std::optional<int> endStatus;
    std::optional<std::string> message;
};
