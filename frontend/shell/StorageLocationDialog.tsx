// The first-start storage dialog: the account chooses where documents are kept before any gated
// page can be used. It cannot be dismissed (Escape included); it closes only once the choice has
// been stored. Where no folder dialog exists (a plain browser, the serve mode) the folder is typed.

import { useState } from "react";
import { browserStorage } from "../data/browserStorage";
import { ModalDialog } from "../books/widgets/ModalDialog";
import { hasFolderPicker, pickDataFolder } from "./folderPicker";
import { confirmStorageLocation, type StorageMode } from "./storageSetting";

const CHOICES: Array<{ mode: StorageMode; title: string; text: string }> = [
  { mode: "recommended", title: "Empfohlen", text: "TOLMEK legt einen lokalen Standardordner an. Das ist der einfachste Start." },
  { mode: "custom", title: "Selbst wählen", text: "Für iCloud, OneDrive oder einen eigenen Buchhaltungsordner vorbereiten." },
];

const INTRODUCTION =
  "TOLMEK speichert Belege, Kontoauszüge und Druckmappen lokal. Der Speicherort ist Pflicht, Firmenlogo, IBAN und Steuerdaten kannst du später im Konto ergänzen.";
const TYPE_INSTEAD = "Bitte den Ordner stattdessen in das Feld eintragen.";
const PICKER_HINT =
  "In der Desktop-App öffnet sich hier ein echtes Fenster wie bei “Speichern unter”. Dort kannst du durch Ordner klicken, einen neuen Ordner anlegen und ihn auswählen.";

export function StorageLocationDialog({ dataKey, onStored }: { dataKey: string; onStored: () => void }) {
  const [storageMode, setStorageMode] = useState<StorageMode>("recommended");
  const [customPath, setCustomPath] = useState("");
  const [pickingFolder, setPickingFolder] = useState(false);
  const [storageMessage, setStorageMessage] = useState("");
  const [confirming, setConfirming] = useState(false);
  // Typing the folder is the way where no folder dialog exists.
  const [typing, setTyping] = useState(() => !hasFolderPicker());

  const chooseMode = (mode: StorageMode) => {
    setStorageMode(mode);
    setStorageMessage("");
  };

  const pickFolder = async () => {
    chooseMode("custom");
    setPickingFolder(true);
    try {
      const picked = await pickDataFolder();
      if ("path" in picked) setCustomPath(picked.path);
      else if ("error" in picked) {
        setStorageMessage(`${picked.error} ${TYPE_INSTEAD}`);
        setTyping(true);
      }
    } finally {
      setPickingFolder(false);
    }
  };

  const confirm = async () => {
    if (confirming) return;
    setStorageMessage("");
    setConfirming(true);
    try {
      const result = await confirmStorageLocation(browserStorage, dataKey, storageMode, customPath);
      if (result.ok) onStored();
      else setStorageMessage(result.error);
    } finally {
      setConfirming(false);
    }
  };

  return (
    <ModalDialog className="modal storage-dialog" labelledBy="storage-dialog-title">
      <p className="eyebrow">Erster Start</p>
      <h2 id="storage-dialog-title">Speicherort einrichten</h2>
      <p className="modal-text">{INTRODUCTION}</p>
      <div className="storage-choices">
        {CHOICES.map((choice) => (
          <button
            key={choice.mode}
            type="button"
            className={storageMode === choice.mode ? "choice-card active" : "choice-card"}
            aria-pressed={storageMode === choice.mode}
            onClick={() => chooseMode(choice.mode)}
          >
            <strong>{choice.title}</strong>
            <span>{choice.text}</span>
          </button>
        ))}
      </div>
      {storageMode === "custom" && (
        <div className="storage-custom">
          <label className="field">
            <span className="field-label">Gewünschter Speicherordner</span>
            <input
              readOnly={!typing}
              value={customPath}
              placeholder="Noch kein Ordner ausgewählt"
              onChange={(event) => setCustomPath(event.target.value)}
            />
          </label>
          <button type="button" className="button secondary" disabled={pickingFolder} onClick={() => void pickFolder()}>
            {pickingFolder && <span className="spinner small" aria-hidden="true" />}
            Ordner auswählen
          </button>
          <p className="hint">{PICKER_HINT}</p>
        </div>
      )}
      {storageMessage && (
        <p className="error-line" role="alert">
          {storageMessage}
        </p>
      )}
      <p className="hint">Du kannst den Speicherort später unter Konto prüfen und erweitern.</p>
      <button type="button" className="button primary" disabled={confirming} onClick={() => void confirm()}>
        Speicherort verwenden
      </button>
    </ModalDialog>
  );
}
