#pragma once

class AccessControl;
class MainWindowFace;
class TComponentes;
class TDM;

// Creates user access for the run: attaches the "Segurança" commands (ConfigLogoff,
// CadUsuarios, TrocarSenha, CorreioUsuarios, EfetuarLogoff), fills TDM::UserMayRun and
// TDM::LogAccess, plugs in the login, password, users and messages windows and pushes the
// rights onto the window's entries. Owned by the controller. The configuration pass then runs
// AccessControl::InicialConfig().
AccessControl& registerAccess(TComponentes& controller, TDM& dm, MainWindowFace* window);
