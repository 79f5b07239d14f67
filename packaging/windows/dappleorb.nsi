; The Windows installer: the programs in Program Files, a Start-menu entry and an uninstaller
; that the system's list of programs shows. tools/package-windows builds it with Debian's makensis:
;
;   makensis -DVERSION=0.1.0 -DPROGRAMS32=DIR -DPROGRAMS64=DIR -DSIZE32=KIB -DSIZE64=KIB
;            -DICON=FILE -DOUTFILE=FILE dappleorb.nsi
;
; PROGRAMS32 and PROGRAMS64 hold the programs of the two builds, SIZE32 and SIZE64 the KiB that
; each takes installed, for the space the installer says it needs. 64-bit Windows gets the 64-bit
; programs in its 64-bit Program Files, 32-bit Windows the 32-bit ones. WINDOW is defined when the
; window program is among them; the Start-menu entry starts it.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Dappleorb"
!define PUBLISHER "The Dappleorb developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dappleorb"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}; MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!ifdef WINDOW
!define MUI_FINISHPAGE_RUN "$INSTDIR\dappleorb.exe"
!endif

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the default; Russian where the system speaks it.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

; The registry view and the default folder of the programs this Windows gets. A folder given with
; /D=DIR on the command line comes in as $INSTDIR already.
!macro ChooseArchitecture
    SetShellVarContext all
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
!macroend

Function .onInit
    !insertmacro ChooseArchitecture
    Call CountOneArchitecture
    ${If} $INSTDIR == ""
        ${If} ${RunningX64}
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro ChooseArchitecture
FunctionEnd

Section "Install" SectionInstall
    SetOutPath "$INSTDIR"
    ${If} ${RunningX64}
        File "${PROGRAMS64}\*.exe"
    ${Else}
        File "${PROGRAMS32}\*.exe"
    ${EndIf}
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

!ifdef WINDOW
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\dappleorb.exe" "" "$INSTDIR\dappleorb.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dappleorb.exe,0"
!else
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
!endif
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size the list of programs shows, in KiB, of what was installed.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The section holds both architectures' programs, but installs one of them: the space required
; is that one's.
Function CountOneArchitecture
    ${If} ${RunningX64}
        SectionSetSize ${SectionInstall} ${SIZE64}
    ${Else}
        SectionSetSize ${SectionInstall} ${SIZE32}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\dappleorb.exe"
    Delete "$INSTDIR\dappleorb-render.exe"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only an empty folder goes: whatever else the user put there stays.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
