@echo off
rem Detection script of an endpoint-management remediation pair (such as
rem Intune Remediations): one line on standard output; exit 0 when the
rem machine matches the desired state, 1 on drift (the engine then runs
rem remediate.cmd), and the tool's own exit status when the check fails
rem (3: the file is not a valid desired state; 1000 + N: Win32 error N).
rem DUMPCFG and DESIRED, when set, name the tool and the file; by default
rem they are the package's bin\dumpcfg.exe and desired-state.json beside this.
setlocal
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
"%DUMPCFG%" apply "%DESIRED%" --check >nul 2>nul
set RC=%ERRORLEVEL%
if "%RC%"=="0" goto compliant
if "%RC%"=="1" goto drift
echo Error: dumpcfg apply --check exited %RC% for %DESIRED%
exit /b %RC%
:compliant
echo Compliant: the crash dump settings match %DESIRED%
exit /b 0
:drift
echo Drift: the crash dump settings differ from %DESIRED%
exit /b 1
