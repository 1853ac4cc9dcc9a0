#pragma once

// The body of a benchmark program's main: the program reads and writes settings, which stay in a temporary
// home away from the user's own folder; OpenMP teams as the painter thread's; App is QGuiApplication for
// the engine's benchmarks, QApplication for the widgets'. `ready` runs once the application exists.

#include "core/parallel_team.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

template <class App> int run_benchmarks(int argc, char** argv, const std::function<void()>& ready = {})
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/tavrine-bench-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    omp_set_dynamic(0);
    use_parallel_team_size();
    App app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    if (ready)
        ready();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
