@echo off
rem Detection script of an endpoint-management remediation pair (such as
rem Intune Remediations): one line on standard output; exit 0 when the
rem machine matches the desired state, 1 on drift (the engine then runs
rem remediate.cmd), and the tool's own exit status when the check fails
rem (3: the file is not a valid desired state; 1000 + N: Win32 error N),
rem with the tool's first error line.
rem DUMPCFG and DESIRED, when set, name the tool and the file; by default
rem they are the package's bin\dumpcfg.exe and desired-state.json beside this.
setlocal DisableDelayedExpansion
if "%~1"==":check" goto check
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
rem The check runs in a second cmd of this script, which ends with its exit
rem status: its standard error comes back through for /f, without a file.
set "RC="
set "REASON="
set "FIRST="
for /f "usebackq tokens=1* delims= " %%A in (`call "%~f0" :check`) do (
    if "%%A"=="dumpcfg-detect-exit" (
        set "RC=%%B"
    ) else (
        if "%%A"=="dumpcfg:" if not defined REASON set "REASON=%%A %%B"
        if not defined FIRST set "FIRST=%%A %%B"
    )
)
if not defined RC set "RC=9"
if not defined FIRST set "FIRST=(the tool said nothing on standard error)"
set "SAID=FIRST"
if defined REASON set "SAID=REASON"
if "%RC%"=="0" goto compliant
if "%RC%"=="1" goto drift
rem The tool's line is echoed from for /f's variable: an & or a ! in it stays text.
for /f "tokens=1* delims==" %%E in ('set %SAID%') do if /i "%%E"=="%SAID%" echo Error: dumpcfg apply --check exited %RC% for "%DESIRED%": %%F
exit /b %RC%
:compliant
echo Compliant: the crash dump settings match "%DESIRED%"
exit /b 0
:drift
echo Drift: the crash dump settings differ from "%DESIRED%"
exit /b 1
:check
"%DUMPCFG%" apply "%DESIRED%" --check 2>&1 >nul
echo dumpcfg-detect-exit %ERRORLEVEL%
exit /b 0
