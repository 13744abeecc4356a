// What the document writers read of the invoicing records.

export interface InvoiceItem {
  id: string;
  description: string;
  quantity: number;
  unitPrice: number;
  vatRate: number;
}

export interface Invoice {
  id: string;
  customerId: string;
  invoiceNumber: string;
  invoiceDate: string;
  serviceDate: string;
  paymentTermsDays: number;
  status: string;
  note: string;
  items: InvoiceItem[];
  cancellationNumber?: string;
  cancellationDate?: string;
  cancellationReason?: string;
}

export interface Quote {
  id: string;
  quoteNumber: string;
  customerId: string;
  quoteDate: string;
  validUntil: string;
  note: string;
  items: InvoiceItem[];
}

export interface Customer {
  id: string;
  companyName: string;
  contactName: string;
  email: string;
  street: string;
  postalCode: string;
  city: string;
  country: string;
  vatId?: string;
  buyerReference?: string;
  paymentTermsDays: number;
}

export interface SenderProfile {
  name: string;
  ownerName: string;
  street: string;
  postalCode: string;
  city: string;
  email: string;
  phone: string;
  taxNumber: string;
  vatId: string;
  taxOffice: string;
  bankName: string;
  iban: string;
  logoDataUrl: string;
  logoFileName: string;
}
