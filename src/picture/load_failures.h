#pragma once

// What the window says of a picture that is not shown, after its name, where more than one place
// can find it.
namespace loadFailure {

inline constexpr const char* tooLarge = "l'image est trop grande (plus de 32767 pixels de côté).";
inline constexpr const char* tooLargeForMemory =
    "l'image est trop grande pour la mémoire disponible.";
inline constexpr const char* abandoned = "le chargement a été abandonné.";
inline constexpr const char* clipboardSilent = "le presse-papiers ne répond pas.";
inline constexpr const char* clipboardWithoutPicture = "le presse-papiers ne contient pas d'image.";

} // namespace loadFailure
