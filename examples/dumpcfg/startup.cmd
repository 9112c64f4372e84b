@echo off
rem Group Policy computer startup script (Computer Configuration, Policies,
rem Windows Settings, Scripts, Startup): at each start, before anyone logs on,
rem as LocalSystem, it brings the machine to the desired state. Nothing is
rem shown at that time, so with DUMPCFG_LOG set the output is appended to that
rem file, each line after the date, the time and the computer's name. A log
rem that cannot be written is said on standard error, and the tool runs
rem without it. The exit status is the tool's. DUMPCFG and DESIRED as for
rem detect.cmd.
setlocal DisableDelayedExpansion
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
if defined DUMPCFG_LOG goto logged
:unlogged
"%DUMPCFG%" apply "%DESIRED%"
exit /b %ERRORLEVEL%
:logged
rem Whether the log took the first line: it grew.
set "BEFORE=-1"
set "AFTER=-1"
if exist "%DUMPCFG_LOG%" for %%F in ("%DUMPCFG_LOG%") do set "BEFORE=%%~zF"
echo %DATE% %TIME% %COMPUTERNAME% startup.cmd: dumpcfg apply "%DESIRED%">>"%DUMPCFG_LOG%"
if exist "%DUMPCFG_LOG%" for %%F in ("%DUMPCFG_LOG%") do set "AFTER=%%~zF"
if %AFTER% LEQ %BEFORE% goto nolog
rem The tool's output waits beside the log until each line is stamped.
"%DUMPCFG%" apply "%DESIRED%" >"%DUMPCFG_LOG%.run" 2>&1
set "RC=%ERRORLEVEL%"
for /f "usebackq delims=" %%L in ("%DUMPCFG_LOG%.run") do echo %DATE% %TIME% %COMPUTERNAME% %%L>>"%DUMPCFG_LOG%"
echo %DATE% %TIME% %COMPUTERNAME% startup.cmd: exit status %RC% of dumpcfg apply>>"%DUMPCFG_LOG%"
del "%DUMPCFG_LOG%.run"
exit /b %RC%
:nolog
echo startup.cmd: cannot write the log "%DUMPCFG_LOG%"; dumpcfg runs without it>&2
goto unlogged
