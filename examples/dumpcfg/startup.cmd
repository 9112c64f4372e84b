@echo off
rem Group Policy computer startup script (Computer Configuration, Policies,
rem Windows Settings, Scripts, Startup): at each start, before anyone logs on,
rem as LocalSystem, it brings the machine to the desired state. Nothing is
rem shown at that time, so with DUMPCFG_LOG set the output is appended to that
rem file. The exit status is the tool's. DUMPCFG and DESIRED as for detect.cmd.
setlocal
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
if defined DUMPCFG_LOG goto logged
"%DUMPCFG%" apply "%DESIRED%"
exit /b %ERRORLEVEL%
:logged
"%DUMPCFG%" apply "%DESIRED%" >>"%DUMPCFG_LOG%" 2>&1
exit /b %ERRORLEVEL%
