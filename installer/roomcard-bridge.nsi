; The Windows installer: the program in Program Files, a Start menu entry and a start at logon
; for the installing user, an uninstaller that takes all of it away again. The settings the
; program keeps (HKEY_CURRENT_USER\Form1) stay unless the uninstaller is asked to remove them:
; a question in the dialog, /REMOVESETTINGS on the command line of a silent (/S) uninstall.
;   makensis -DPROGRAM_EXE=<roomcard-bridge.exe> -DCONSOLE_EXE=<roomcard-bridge-console.exe> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z> roomcard-bridge.nsi

Unicode true
; A 64-bit installer stub: the 32-bit default needs a WoW64 that a 64-bit-only Windows or wine lacks.
Target amd64-unicode
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "RoomCard Bridge"
!define EXE_NAME "roomcard-bridge.exe"
; The console twin for headless use.
!define CONSOLE_EXE_NAME "roomcard-bridge-console.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RoomCardBridge"
!define SETTINGS_KEY "Form1"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    ; The Start menu entry and the logon start belong to the user who installs.
    SetShellVarContext current
FunctionEnd

Section "Program"
    SetOutPath "$INSTDIR"
    File "/oname=${EXE_NAME}" "${PROGRAM_EXE}"
    File "/oname=${CONSOLE_EXE_NAME}" "${CONSOLE_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}"
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}"'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext current
FunctionEnd

Section "Uninstall"
    ; A running program would keep its file; it is asked to end the way Exit ends it only by
    ; the operator, so the uninstaller leaves a running one alone and Windows removes the file
    ; at the next restart.
    Delete /REBOOTOK "$INSTDIR\${EXE_NAME}"
    Delete /REBOOTOK "$INSTDIR\${CONSOLE_EXE_NAME}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        DeleteRegKey HKCU "${SETTINGS_KEY}"
    ${ElseIfNot} ${Silent}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "Also remove the stored settings (port, card type, customer number, area codes, window place)?" IDNO keep
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        keep:
    ${EndIf}
SectionEnd
