@echo off
rem Remediation script of the pair: brings the machine to the desired state
rem and exits with the tool's outcome (0 written or nothing to do; 3 the file
rem is not a valid desired state; 1000 + N Win32 error N, with what was
rem written rolled back). A CrashControl change takes effect at the next
rem restart. DUMPCFG and DESIRED as for detect.cmd.
setlocal
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
"%DUMPCFG%" apply "%DESIRED%"
exit /b %ERRORLEVEL%
