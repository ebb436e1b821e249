; The Windows installer: the program in Program Files, a Start menu entry and a start at logon
; for the installing user (with /ALLUSERS: for every user), an uninstaller that takes all of it
; away again. Both start the program in the user's data folder (--work-in-data-folder), where its
; traffic log can be written and found. The settings the program keeps (HKEY_CURRENT_USER\Form1)
; stay unless the uninstaller is asked to remove them: a question in the dialog, /REMOVESETTINGS
; on the command line of a silent (/S) uninstall.
;
; An upgrade keeps the settings; a running bridge window is first ended in order (--exit-running,
; as its Exit does) and a running service stopped and started again.
;
; A silent install may store the settings of the installing user: /COM=3 /LISTEN=0.0.0.0
; /ALLOW="127.0.0.1 192.168.10.0/24". Never a password: a command line ends up in logs, so
; credentials are stored with roomcard-bridge-console.exe --credentials USER, the password on
; standard input.
;   makensis -DPROGRAM_EXE=<roomcard-bridge.exe> -DCONSOLE_EXE=<roomcard-bridge-console.exe> -DICON=<key_card.ico> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z> roomcard-bridge.nsi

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
!define SERVICE_NAME "RoomCardBridge"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\RoomCardBridge"
; The program starts in the user's data folder, made by itself when absent.
!define START_OPTIONS "--work-in-data-folder"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers
Var ServiceWasRunning

Function .onInit
    SetRegView 64
    ; The Start menu entry and the logon start belong to the user who installs, or with
    ; /ALLUSERS to every user of the PC; the settings stay each user's own either way.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
FunctionEnd

; Stores a silent install's settings for the installing user through the program's own commands,
; which check every value; nothing is stored when one is wrong.
Function StoreSettings
    ${GetParameters} $0
    StrCpy $1 ""
    ClearErrors
    ${GetOptions} $0 "/COM=" $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --com "$2"'
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/LISTEN=" $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --listen "$2"'
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/ALLOW=" $2
    ${IfNot} ${Errors}
        StrCpy $1 '$1 --allow "$2"'
    ${EndIf}
    ${If} $1 != ""
        ExecWait '"$INSTDIR\${CONSOLE_EXE_NAME}" --show-access$1' $3
        ${If} $3 != 0
            DetailPrint "The settings given could not be stored (exit code $3)."
            SetErrorLevel 2
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Program"
    ; An upgrade: the running bridge window ends in order, as its Exit does, and the service
    ; stops, before their program files are replaced. The new program asks, so that an old one
    ; that knows no such request is asked all the same.
    InitPluginsDir
    File "/oname=$PLUGINSDIR\exit-running.exe" "${CONSOLE_EXE}"
    ExecWait '"$PLUGINSDIR\exit-running.exe" --exit-running'
    StrCpy $ServiceWasRunning 0
    ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
    ${If} $0 != ""
        ExecWait '"$SYSDIR\net.exe" stop ${SERVICE_NAME}' $1
        ${If} $1 == 0
            StrCpy $ServiceWasRunning 1
        ${EndIf}
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=${EXE_NAME}" "${PROGRAM_EXE}"
    File "/oname=${CONSOLE_EXE_NAME}" "${CONSOLE_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "${START_OPTIONS}"
    ${If} $AllUsers == 1
        WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${Else}
        WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AllUsers" $AllUsers

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    Call StoreSettings
    ${If} $ServiceWasRunning == 1
        ExecWait '"$SYSDIR\net.exe" start ${SERVICE_NAME}'
    ${EndIf}
SectionEnd

Function un.onInit
    SetRegView 64
    ReadRegDWORD $AllUsers HKLM "${UNINSTALL_KEY}" "AllUsers"
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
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
    DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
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
