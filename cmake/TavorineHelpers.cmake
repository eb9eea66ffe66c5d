# Build helpers that encode the project's defaults.
#
#   tavorine_add_library(NAME CORE|UI SOURCES ... [LIBS ...])
#     CORE: logic without widgets (links Qt Core, Gui, Sql, Network); refuses widget libraries.
#     UI:   windows and dialogs (adds Qt Widgets and PrintSupport).
#
#   tavorine_add_test(NAME [GUI] SOURCES ... [LIBS ...] [TIMEOUT seconds])
#     A QtTest program run headless with the offscreen platform, in its own data and
#     settings folders (see tests/support/testmain.h).
#
#   tavorine_add_benchmark(NAME SOURCES ... [LIBS ...])

set(TAVORINE_WARNINGS -Wall -Wextra -Wpedantic -Werror)
set(TAVORINE_CORE_QT Qt6::Core Qt6::Gui Qt6::Sql Qt6::Network)
set(TAVORINE_UI_QT ${TAVORINE_CORE_QT} Qt6::Widgets Qt6::PrintSupport)

# Precompiled Qt headers: one per kind of target (and per test folder), reused by every target of
# that kind, so the big Qt headers are parsed a few times per build instead of once per target.
function(_tavorine_pch_target kind)
  set(pch tavorine_pch_${kind})
  if(TARGET ${pch} OR NOT TAVORINE_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/pch/${pch}.cpp "// precompiled header holder\n")
  add_library(${pch} OBJECT ${CMAKE_BINARY_DIR}/pch/${pch}.cpp)
  # Same flags as the users of the header, or the compiler refuses it.
  target_compile_options(${pch} PRIVATE ${TAVORINE_WARNINGS})
  # The headers nearly every file uses; whole-module headers would make a precompiled header
  # of hundreds of megabytes that costs more to load than it saves.
  set(headers <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QVariant> <QDate>
              <QDateTime> <QTime> <QDebug> <QPointer> <QTimer> <QFile> <QDir> <QSettings>
              <QSqlDatabase> <QSqlQuery> <QSqlError> <QSqlRecord> <QAbstractTableModel> <QColor>
              <QAction> <functional> <memory> <optional> <vector> <algorithm>)
  if(kind STREQUAL "core")
    target_link_libraries(${pch} PUBLIC ${TAVORINE_CORE_QT})
  elseif(kind STREQUAL "ui")
    target_link_libraries(${pch} PUBLIC ${TAVORINE_UI_QT})
    list(APPEND headers <QApplication> <QWidget> <QDialog> <QMainWindow> <QLabel> <QPushButton>
                        <QLineEdit> <QBoxLayout> <QTableView> <QHeaderView> <QPainter>)
  else()
    target_link_libraries(${pch} PUBLIC ${TAVORINE_UI_QT} Qt6::Test)
    list(APPEND headers <QApplication> <QWidget> <QDialog> <QMainWindow> <QLabel> <QPushButton>
                        <QLineEdit> <QBoxLayout> <QTableView> <QHeaderView> <QPainter> <QTest>
                        <QSignalSpy> <QTemporaryDir>)
  endif()
  target_precompile_headers(${pch} PRIVATE ${headers})
endfunction()

function(_tavorine_use_pch target kind)
  if(TAVORINE_PCH)
    _tavorine_pch_target(${kind})
    target_precompile_headers(${target} REUSE_FROM tavorine_pch_${kind})
  endif()
endfunction()

function(tavorine_add_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT kind MATCHES "^(CORE|UI)$")
    message(FATAL_ERROR "tavorine_add_library(${name}): kind must be CORE or UI, not '${kind}'")
  endif()
  if(kind STREQUAL "CORE")
    foreach(lib IN LISTS ARG_LIBS)
      set(ui_lib FALSE)
      if(lib MATCHES "^Qt6?::(Widgets|PrintSupport|Multimedia|MultimediaWidgets)$")
        set(ui_lib TRUE)
      elseif(TARGET ${lib})
        get_target_property(lib_kind ${lib} TAVORINE_KIND)
        if(lib_kind STREQUAL "UI")
          set(ui_lib TRUE)
        endif()
      endif()
      if(ui_lib)
        message(FATAL_ERROR "CORE library ${name} must not link the widget library ${lib}")
      endif()
    endforeach()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES TAVORINE_KIND ${kind})
  target_compile_options(${name} PRIVATE ${TAVORINE_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  if(kind STREQUAL "CORE")
    target_link_libraries(${name} PUBLIC ${TAVORINE_CORE_QT} ${ARG_LIBS})
    _tavorine_use_pch(${name} core)
  else()
    target_link_libraries(${name} PUBLIC ${TAVORINE_UI_QT} ${ARG_LIBS})
    _tavorine_use_pch(${name} ui)
  endif()
endfunction()

#   ON_SERVER_TOO: the program runs a second time with every database it makes on the
#   PostgreSQL test server (TAVORINE_TEST_PG); without a server that run is skipped, or fails
#   when TAVORINE_REQUIRE_PG is set.
function(tavorine_add_test name)
  cmake_parse_arguments(ARG "GUI;ON_SERVER_TOO" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(target tst_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TAVORINE_WARNINGS})
  target_link_libraries(${target} PRIVATE ${TAVORINE_UI_QT} Qt6::Test tavorine_testsupport
                                          ${ARG_LIBS})
  # Qt Test defines the test's build folder, so each test folder needs a header of its own.
  file(RELATIVE_PATH test_dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${test_dir}" test_dir)
  _tavorine_use_pch(${target} test_${test_dir})
  add_test(NAME ${name} COMMAND ${target})
  set(env "QT_QPA_PLATFORM=offscreen" "TAVORINE_TEST_ROOT=${CMAKE_BINARY_DIR}/testruns"
          "QT_LOGGING_RULES=qt.qpa.*=false")
  if(TAVORINE_SANITIZE)
    list(APPEND env
         "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  if(ARG_GUI)
    set(label gui)
  else()
    set(label core)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT}
                                          LABELS ${label})
  if(ARG_ON_SERVER_TOO)
    add_test(NAME ${name}_postgresql
             COMMAND sh -c "if [ -z \"$TAVORINE_TEST_PG\" ]; then echo 'PostgreSQL: TAVORINE_TEST_PG não indica um servidor de teste'; [ -n \"$TAVORINE_REQUIRE_PG\" ] && exit 1; exit 77; fi; exec \"$0\"" $<TARGET_FILE:${target}>)
    set_tests_properties(${name}_postgresql PROPERTIES
                         ENVIRONMENT "${env};TAVORINE_TEST_ENGINE=PostgreSQL"
                         TIMEOUT ${ARG_TIMEOUT} LABELS "${label};postgresql" SKIP_RETURN_CODE 77)
  endif()
endfunction()

function(tavorine_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_compile_options(bench_${name} PRIVATE ${TAVORINE_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
