@echo off
rem Remediation script of the pair: brings the machine to the desired state
rem and exits with the tool's outcome (0 the machine is now in that state;
rem 3 the file is not a valid desired state; 11 or 12 a key the file gives
rem as null stays, written what could be, the reason on stderr; 1000 + N
rem Win32 error N, with what was written rolled back). A CrashControl change
rem takes effect at the next restart. DUMPCFG and DESIRED as for detect.cmd.
setlocal
if not defined DUMPCFG set "DUMPCFG=%~dp0..\..\bin\dumpcfg.exe"
if not defined DESIRED set "DESIRED=%~dp0desired-state.json"
"%DUMPCFG%" apply "%DESIRED%"
exit /b %ERRORLEVEL%
